// Replacing a file's contents all at once, the one way this program writes a whole
// file: the bytes go to a new file beside the target, which is created exclusively
// (never through an existing file or link), written, flushed and then renamed over the
// target in one step. The target therefore holds either its former contents or all the
// new bytes. On Windows the temporary file is held open without sharing from its
// creation to its end, so that no other program opens or removes it, and it is renamed
// and, on failure, removed through that handle; natively it is renamed and removed by
// its path. Nothing is ever removed through a link to another file.
//
// Two modes:
// - CreateOrReplace (extraction): a missing target is created; the new file has the
//   attributes and rights of any new file in its folder.
// - ReplaceExisting (the updater's replacement), as Windows' own file replacement does:
//   - The target must be there at the start and at every attempt of the final step. A
//     target that is gone then (deleted, or moved away by a virus scanner while the
//     replacement waited for it) fails the replacement with ERROR_FILE_NOT_FOUND (ENOENT
//     natively), and nothing is created; the one window left is the moment between the
//     last look and the rename, which the system offers no way to close. At the start a
//     missing folder gives the system's own code (ERROR_PATH_NOT_FOUND), and a folder
//     in the target's place counts as no target.
//   - The replaced file keeps the old file's attributes (hidden, system, archive, not
//     content indexed, and read-only where a system lets a read-only file be replaced;
//     Windows refuses the rename over one, and the updater's checks, which open the
//     target for writing, refuse it before), its DACL, its owner where the process may
//     assign it (else the owner is the process's own), and its creation time: the
//     temporary file is created with the old file's security descriptor and gets the
//     attributes and the creation time before the rename. Wine keeps the hidden and
//     system attributes and a DACL that it can express, but no owner or creation time.
//   - The target's folder is held open without delete sharing while the replacement
//     runs, so that it cannot be moved away with the temporary file in it (Wine removes
//     a file by the path it was opened under). Everything after that happens relative to
//     the held folder's handle, never through a path that is resolved again: the
//     temporary file is created in it, the target is looked at in it, and the rename
//     names the target in it. A link above the folder swapped meanwhile, or the 32-bit
//     file-system redirection of system32, cannot lead the replacement elsewhere.
//   - One file from the first look to the rename: the file that the path leads to is
//     known by its identity (FileIdentity.h), the caller's checked one where it gives
//     one. Immediately before each attempt of the rename, the name in the held folder
//     must still be that file; a file that is gone fails the replacement with
//     ERROR_FILE_NOT_FOUND, any other file in its place with kTargetChanged, and
//     nothing is written. The one window left is the moment between that look and the
//     rename, which the system offers no way to close; the rename then replaces only
//     the name in the held folder, never a file that a link there leads to.
//   - A link in the target's place (a symbolic link, a link of the file system under
//     it, or any path that names the file under another path) is followed, as Windows'
//     own replacement follows it: the file that it leads to is replaced, in that file's
//     folder (its final path, GetFinalPathNameByHandle, with a drive letter or else the
//     volume's GUID), and the link stays a link to it. Where the system can name no
//     final path, a target that carries a reparse point cannot be followed safely and
//     fails with ERROR_CANT_RESOLVE_FILENAME; any other goes on where the path names it.
//     Any form of path that Windows resolves names the target, "\\?\" and "\\?\UNC\"
//     included, and no "." or ".." is ever added to a path.
//   - What a killed replacement of these same bytes left in that folder is removed first:
//     a file of the temporary naming (IsTemporarySiblingName) that is the file itself
//     (no link, and its final path names it in the held folder), has no other name, is
//     held open by no process, and holds a prefix of the bytes being written, the empty
//     prefix included; read-only or not. Every other file of that naming stays, and the
//     notice LeftoverKept says why. CreateOrReplace removes nothing but its own
//     temporary file.
//
// Why not ReplaceFileA for the final step: without a backup file it has documented
// failures (ERROR_UNABLE_TO_MOVE_REPLACEMENT, ..._2) after which the old file no longer
// exists under its name, and it works on a closed replacement file, which another
// program could then open or remove; Wine keeps neither attributes nor creation time
// in it. Copying what the old file had onto the held temporary file keeps the one
// atomic rename; what only ReplaceFileA would also keep (the short name, the object
// identifier, alternate data streams, compression and encryption) does not matter to
// an executable.
//
// The rename asks for POSIX semantics first (Windows 10 1709 and later on NTFS), with
// which a file that another program has open with delete sharing can be replaced; a
// system or file system without it (Windows 7, FAT, some shares, Wine 8) gets the plain
// rename. A virus scanner or an indexer often holds a file open for a moment: while the
// rename finds the target held (a sharing or lock violation, or access denied, which NTFS
// gives for a rename over a file that has any open handle), the final step is tried again
// for up to kInUseWaitMilliseconds, whatever a look at the target would say; a real
// permission failure therefore ends after that wait too. Natively no program holds a
// file, and the rename is tried once.
//
// The temporary name is short, "~sp" + up to four hex digits + ".tmp", and never
// longer than the target's own name once that has eight characters or more, so that
// a target that fits the platform's path limit can be replaced. Paths are text of the
// system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "FileIdentity.h"

constexpr uint32_t kInUseWaitMilliseconds = 3000;

// The failure of a replacement whose target is no longer the file that its caller
// checked: another file, a link or a folder took its name. An application-defined code
// (bit 29), which no system error shares.
constexpr uint32_t kTargetChanged = 0x20000001;

enum class TReplaceMode {
  CreateOrReplace,  // a missing target is created
  ReplaceExisting   // the updater's replacement, as described above
};

// Why a file of the temporary naming beside the target was left where it is.
enum class TLeftoverKept {
  Folder,      // a folder
  Link,        // a link, or a name that leads to a file elsewhere
  OtherNames,  // the file has other names too (hard links)
  Held,        // another program holds it open
  OtherBytes,  // its bytes are not a prefix of the bytes being written
  Unreadable   // it cannot be opened, read or removed: the notice gives the system's code
};

// What the replacement tells its caller while it runs, on the calling thread (never
// natively, where neither happens). An exception that a notice raises passes through
// ReplaceFileContents, which then has removed its temporary file and changed nothing.
struct TReplaceNotices {
  // Once, when an attempt of the final step first finds the target held by another
  // program, before the replacement waits for it to let go.
  std::function<void()> Waiting;
  // For each file of the temporary naming that the clean-up keeps: its name, why, and
  // the system's error code for Unreadable (else 0).
  std::function<void(const std::string& name, TLeftoverKept why, uint32_t error)> LeftoverKept;
  // Once, when the temporary file cannot take the old file's owner (setting another
  // owner needs the privilege to restore files, which the process cannot hold): its owner
  // is then the process's own.
  std::function<void()> OwnerNotKept;
  // Once, after the rename: the CRC-32 of the replaced file, read back through the handle
  // that wrote it, so that it is the file written and no other; none when it cannot be
  // read. Asked for only when set.
  std::function<void(std::optional<uint32_t> crc)> ReadBack;
};

// Gives 0 on success, else the system's error code (GetLastError on Windows, errno
// elsewhere) of the step that failed; with ReplaceExisting, ERROR_FILE_NOT_FOUND
// (ENOENT) means that the target was gone, and kTargetChanged that another file took its
// name. Checked, with ReplaceExisting: the identity of the file that the caller checked,
// which the path must lead to from the first look to the rename; without it, the file
// found at the first look.
uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode = TReplaceMode::CreateOrReplace,
                             const TReplaceNotices& notices = {},
                             const std::optional<TFileIdentity>& checked = std::nullopt);

// The file that ReplaceExisting on a path would replace.
struct TReplacementTarget {
  TFileIdentity Identity{};  // of the file that the path leads to
  std::string File;          // that file: the path as given, in full, or the file a link leads to
  bool Link = false;         // the path leads to a file that it does not name itself
};

// Finds the file that ReplaceExisting on path would replace, and holds its folder as the
// replacement does: the target is there, as a file, and its folder can be held. Gives 0,
// else the system's error code as ReplaceFileContents would give it; with
// kTargetChanged (the folder that a link's file is in, reached again, holds another file
// of its name), target still tells what the path leads to. Nothing is written.
uint32_t LocateReplacement(const std::string& path, TReplacementTarget& target);

// The temporary name used beside a target whose file name has nameLength characters,
// for the given attempt: "~sp" + hex digits + ".tmp".
std::string TemporarySiblingName(size_t nameLength, uint32_t attempt);

// Whether name is one that TemporarySiblingName gives: "~sp", one to four lower-case
// hex digits, ".tmp".
bool IsTemporarySiblingName(const std::string& name);

// How an attempt of the final step failed: the target held (a sharing or lock violation,
// or access denied, which a rename over a file that another program has open gives), the
// kind of rename not supported where the file lies, or anything else.
enum class TAttemptFailure { Held, Unsupported, Other };

enum class TNextAttempt { AfterPause, PlainRenameAtOnce, None };

// What follows a failed attempt, given how it failed and whether it renamed with POSIX
// semantics: a held target is waited for, and a system that has no such rename gets the
// plain one. Whether time is left for a pause is the caller's to judge.
TNextAttempt NextAttempt(TAttemptFailure failure, bool posixRename);
