// Replacing a file's contents all at once, the one way this program writes a whole
// file: the bytes go to a new file beside the target, which is created exclusively
// (never through an existing file or link), written, flushed and then renamed over the
// target in one step. The target therefore holds either its former contents or all the
// new bytes. On Windows the temporary file is held open without sharing from its
// creation to its end, so that no other program opens or removes it, and it is renamed
// and, on failure, removed through that handle; natively it is renamed and removed by
// its path.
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
//   - The replaced file keeps the old file's attributes (read-only, hidden, system,
//     archive, not content indexed), its DACL, its owner where the process may assign
//     it (else the owner is the process's own), and its creation time: the temporary
//     file is created with the old file's security descriptor and gets the attributes
//     and the creation time before the rename. Wine keeps the hidden and system
//     attributes and a DACL that it can express, but no owner or creation time.
//   - The target's folder is held open without delete sharing while the replacement
//     runs, so that it cannot be moved away with the temporary file in it (Wine removes
//     a file by the path it was opened under).
//   - A temporary file left in that folder by a killed run (a plain file named as
//     TemporarySiblingName names them, with no other name, held open by no process) is
//     removed first. CreateOrReplace removes nothing but its own temporary file.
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
// A virus scanner or an indexer often holds a file open for a moment: while another
// program has the target open (a sharing or lock violation, or access denied while a
// look at the target finds it held), the final step is tried again for up to
// kInUseWaitMilliseconds. An access denied with the target free at that look (the
// holder may have let go between the attempt and the look) is tried again at once; a
// second one in a row is final, so that a real permission failure fails without
// waiting. Natively no program holds a file, and the rename is tried once.
//
// The temporary name is short, "~sp" + up to four hex digits + ".tmp", and never
// longer than the target's own name once that has eight characters or more, so that
// a target that fits the platform's path limit can be replaced. Paths are text of the
// system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kInUseWaitMilliseconds = 3000;

enum class TReplaceMode {
  CreateOrReplace,  // a missing target is created
  ReplaceExisting   // the updater's replacement, as described above
};

// Called once, on the calling thread, when an attempt of the final step first finds the
// target held by another program, before the replacement waits for it to let go (never
// natively, where no program holds a file). An exception that it raises passes through
// ReplaceFileContents, which then has removed its temporary file and changed nothing.
using TWaitingForTarget = std::function<void()>;

// Gives 0 on success, else the system's error code (GetLastError on Windows, errno
// elsewhere) of the step that failed; with ReplaceExisting, ERROR_FILE_NOT_FOUND
// (ENOENT) means that the target was gone.
uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode = TReplaceMode::CreateOrReplace,
                             const TWaitingForTarget& onWaiting = {});

// The temporary name used beside a target whose file name has nameLength characters,
// for the given attempt: "~sp" + hex digits + ".tmp".
std::string TemporarySiblingName(size_t nameLength, uint32_t attempt);

// Whether name is one that TemporarySiblingName gives: "~sp", one to four lower-case
// hex digits, ".tmp".
bool IsTemporarySiblingName(const std::string& name);

// How an attempt of the final step failed: the target held (a sharing or lock
// violation), access denied, or anything else.
enum class TAttemptFailure { InUse, Denied, Other };

enum class TNextAttempt { AfterPause, AtOnce, None };

// What follows a failed attempt, given how it failed, whether a look at the target then
// found it held by another program (asked after a denial only), and whether the attempt
// before was denied with the target free. Whether time is left for a pause is the
// caller's to judge.
TNextAttempt NextAttempt(TAttemptFailure failure, bool targetHeld, bool deniedWhileFreeBefore);
