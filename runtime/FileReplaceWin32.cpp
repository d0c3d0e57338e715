// The replacement with Win32 calls, on paths of the system code page. Once the target's
// folder is held, every name in it is opened, created and renamed relative to the held
// folder's handle (ntdll's calls take a root directory; the Win32 ones resolve a whole
// path again).
#include <windows.h>
// After windows.h:
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "CodePage.h"
#include "Crc32.h"
#include "FileReplace.h"
#include "FileReplaceAttempts.h"
#include "PathSplit.h"
#include "SysUtils.h"

namespace {

// What a replaced file keeps of the old one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The position after the last separator of a path (never 0 for a full path: it has a
// root).
size_t NameStart(const std::string& path) {
  return FileNameStart(path, "\\");
}

// A folder's path, which ends in a separator only at a root, with one after it.
std::string WithSeparator(const std::string& folder) {
  return NameStart(folder) == folder.size() ? folder : folder + '\\';
}

// Whether two names are one for the file system: equal but for letter case.
bool SameName(const std::string& a, const std::string& b) {
  const std::wstring wideA = FromCodePage(a), wideB = FromCodePage(b);
  return CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

// Opens or creates name in the folder held as folder, through ntdll, whose calls take
// the folder's handle as root: the name is never resolved from a path again. As the
// Win32 calls make them, the handle is synchronous and names compare without letter
// case. Gives no handle with error set when it fails.
TOwnedHandle OpenInFolder(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG share,
                          ULONG disposition, ULONG options, DWORD& error,
                          void* security = nullptr) {
  std::wstring wide = FromCodePage(name);
  UNICODE_STRING objectName;
  objectName.Buffer = wide.data();
  objectName.Length = objectName.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(WCHAR));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, security);
  IO_STATUS_BLOCK status;
  HANDLE file = nullptr;
  const NTSTATUS result = NtCreateFile(
      &file, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
  if (result < 0) {
    error = RtlNtStatusToDosError(result);
    return {};
  }
  return TOwnedHandle(file);
}

// The name in the held folder itself: a link there is opened, not followed.
TOwnedHandle OpenEntry(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG share,
                       DWORD& error) {
  return OpenInFolder(folder, name, access, share, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
}

// Whether the open file is a link: a reparse point that stands for another name (a
// symbolic link, a junction), unlike one that only stores the file another way.
bool IsNameSurrogate(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// What the name in the held folder is now, against the file that must be there.
enum class TEntry { TheFile, Gone, Other };

TEntry EntryIs(HANDLE folder, const std::string& name, const TFileIdentity& file) {
  DWORD error = 0;
  const TOwnedHandle entry = OpenEntry(folder, name, FILE_READ_ATTRIBUTES, kShareAll, error);
  if (!entry) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TEntry::Gone
                                                                          : TEntry::Other;
  }
  return !IsNameSurrogate(entry.get()) && FileIdentityOf(entry.get()) == file ? TEntry::TheFile
                                                                              : TEntry::Other;
}

// Removes the file open as file (with DELETE and FILE_WRITE_ATTRIBUTES access) through
// its handle, wherever it is now; a read-only file is made writable first, since it
// cannot be removed. Only ever given the replacement's own temporary file, created
// anew, or a leftover found to be the file itself: never a link to another file.
bool Discard(HANDLE file) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) &&
         SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// A file that is removed when it goes out of scope, unless it is released.
class TDiscardedFile {
 public:
  TDiscardedFile() = default;
  explicit TDiscardedFile(TOwnedHandle file) : FFile(std::move(file)) {}
  TDiscardedFile(TDiscardedFile&&) = default;
  TDiscardedFile& operator=(TDiscardedFile&&) = default;
  ~TDiscardedFile() {
    if (FFile) Discard(FFile.get());
  }
  HANDLE get() const { return FFile.get(); }
  explicit operator bool() const { return static_cast<bool>(FFile); }
  // The file stays: its handle goes to the caller.
  TOwnedHandle Keep() { return std::move(FFile); }

 private:
  TOwnedHandle FFile;
};

// Whether the open file holds a prefix of the size bytes at data, the empty one
// included; false with error set when it cannot be read.
bool HoldsPrefixOf(HANDLE file, uint64_t fileSize, const uint8_t* data, size_t size, DWORD& error) {
  if (fileSize > size) return false;
  std::vector<uint8_t> piece(1 << 16);
  for (uint64_t compared = 0; compared < fileSize;) {
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (read == 0 || read > fileSize - compared) return false;  // it changed meanwhile
    if (!std::equal(piece.begin(), piece.begin() + read, data + compared)) return false;
    compared += read;
  }
  return true;
}

// The CRC-32 of the open file from its start; none when it cannot be read.
std::optional<uint32_t> ReadBackCrc(HANDLE file) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return std::nullopt;
  std::vector<uint8_t> piece(1 << 16);
  uint32_t crc = 0;
  DWORD read = 0;
  while (ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
    if (read == 0) return crc;
    crc = Crc32(piece.data(), read, crc);
  }
  return std::nullopt;
}

// The existing target as the replacement works on it: the file that its path leads to,
// known by its identity, and that file's folder, held open without delete sharing.
struct TTargetPlace {
  TReplacementTarget Target;
  TOwnedHandle HeldFolder;  // the folder of Target.File, held
  std::string Folder;       // its path: for the search of leftovers alone
  std::string Name;         // the name of the file in the held folder
  BY_HANDLE_FILE_INFORMATION Old;
  std::vector<uint8_t> OwnerAndDacl, Dacl;  // the old file's security, self-relative
};

// The security descriptor of the open file with the parts asked for, self-relative.
bool ReadSecurity(HANDLE file, SECURITY_INFORMATION parts, std::vector<uint8_t>& descriptor) {
  DWORD needed = 0;
  do {
    descriptor.resize(needed);
    if (GetKernelObjectSecurity(file, parts, descriptor.data(), needed, &needed)) return true;
  } while (GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > descriptor.size());
  return false;
}

// Holds the folder of the full path file, and takes the name after it; gives 0 or the
// system's code.
DWORD HoldFolderOf(const std::string& file, TTargetPlace& place) {
  // A volume's root keeps its separator: without it, "C:" names a current folder, and
  // "\\?\C:" and "\\?\Volume{...}" (a final path by the volume's GUID) the volume.
  const size_t nameStart = NameStart(file), separator = nameStart - 1;
  const bool root = separator > 0 &&
                    (file[separator - 1] == ':' ||
                     (file.compare(0, 4, "\\\\?\\") == 0 && file.rfind('\\', separator - 1) == 3));
  place.Folder = file.substr(0, root ? separator + 1 : separator);
  place.Name = file.substr(nameStart);
  // Any data access with delete sharing withheld keeps the folder where it is.
  place.HeldFolder = TOwnedHandle(CreateFileA(place.Folder.c_str(), FILE_LIST_DIRECTORY,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (place.HeldFolder) return 0;
  // A folder that is not there is a path not found, as for any file in it.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
}

// A final path as a person reads it: "\\?\C:\..." as "C:\...", "\\?\UNC\host\..." as
// "\\host\..."; a volume's GUID form stays as it is.
std::string Readable(const std::string& final) {
  if (final.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\" + final.substr(7);
  if (final.size() > 6 && final.compare(0, 4, "\\\\?\\") == 0 && final[5] == ':') {
    return final.substr(4);
  }
  return final;
}

// The full path of path, as the system resolves it; path itself when it cannot.
std::string FullPath(const std::string& path) {
  const DWORD length = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  std::string full(length, '\0');
  const DWORD written = GetFullPathNameA(path.c_str(), length, full.data(), nullptr);
  return written > 0 && written < length ? full.substr(0, written) : path;
}

// Finds the existing target at path and holds its folder; gives 0 or the system's code.
// The file is the one that path leads to, links followed; it is replaced where the path
// names it when the name in the folder that the path gives is that file itself, else in
// the folder of its final path. Either way the name in the held folder must be that very
// file.
DWORD LocateTarget(const std::string& path, TTargetPlace& place) {
  DWORD error = 0;
  {
    const TOwnedHandle target(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                          kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target || !GetFileInformationByHandle(target.get(), &place.Old)) return GetLastError();
    if (place.Old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_FILE_NOT_FOUND;
    place.Target.Identity = {place.Old.dwVolumeSerialNumber, place.Old.nFileIndexHigh,
                             place.Old.nFileIndexLow};
    if (!ReadSecurity(target.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      place.OwnerAndDacl) ||
        !ReadSecurity(target.get(), DACL_SECURITY_INFORMATION, place.Dacl)) {
      return GetLastError();
    }
    place.Target.File = FinalPathOf(target.get());
  }
  const std::string final = place.Target.File;
  const std::string full = FullPath(path);
  if (const DWORD failed = HoldFolderOf(full, place)) return failed;
  // The name where the path gives it: the file itself, unless it is a link (a reparse
  // point, or under Wine a Unix link, which only its final path gives away).
  bool link = true;
  if (const TOwnedHandle entry =
          OpenEntry(place.HeldFolder.get(), place.Name, FILE_READ_ATTRIBUTES, kShareAll, error)) {
    const std::string folder = FinalPathOf(place.HeldFolder.get());
    link =
        IsNameSurrogate(entry.get()) || FileIdentityOf(entry.get()) != place.Target.Identity ||
        (!final.empty() && !folder.empty() && !SameName(final, WithSeparator(folder) + place.Name));
  }
  place.Target.Link = link;
  if (!link) {
    place.Target.File = full;
    return 0;
  }
  if (final.empty()) return ERROR_CANT_RESOLVE_FILENAME;
  place.Target.File = Readable(final);
  if (const DWORD failed = HoldFolderOf(final, place)) return failed;
  // Reached by its final path, the folder may be another (the 32-bit redirection of
  // system32, or a link swapped meanwhile): the file must be in it.
  return EntryIs(place.HeldFolder.get(), place.Name, place.Target.Identity) == TEntry::TheFile
             ? 0
             : kTargetChanged;
}

// Removes the file of the temporary naming found as name in the held folder of place,
// when it is what a killed replacement of the size bytes at data left; else gives why
// it stays, with the system's code in error where there is one. finalFolder: the held
// folder's final path, empty when the system cannot tell.
std::optional<TLeftoverKept> RemoveIfLeftover(const TTargetPlace& place,
                                              const std::string& finalFolder,
                                              const std::string& name, DWORD foundAttributes,
                                              const uint8_t* data, size_t size, DWORD& error) {
  if (foundAttributes & FILE_ATTRIBUTE_DIRECTORY) return TLeftoverKept::Folder;
  if (foundAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TLeftoverKept::Link;
  // Without sharing: a file that another program holds fails to open, and stays.
  const TOwnedHandle file =
      OpenEntry(place.HeldFolder.get(), name,
                DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, error);
  if (!file && error == ERROR_SHARING_VIOLATION) {
    error = 0;
    return TLeftoverKept::Held;
  }
  if (!file) return TLeftoverKept::Unreadable;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) {
    error = GetLastError();
    return TLeftoverKept::Unreadable;
  }
  // A link that the file system does not show as one (a Unix link under Wine) gives
  // itself away by its final path, which names the file it leads to.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (!finalFolder.empty() &&
       !SameName(FinalPathOf(file.get()), WithSeparator(finalFolder) + name))) {
    return TLeftoverKept::Link;
  }
  if (information.nNumberOfLinks != 1) return TLeftoverKept::OtherNames;
  const uint64_t fileSize = (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  if (!HoldsPrefixOf(file.get(), fileSize, data, size, error)) {
    return error ? TLeftoverKept::Unreadable : TLeftoverKept::OtherBytes;
  }
  if (!Discard(file.get())) {
    error = GetLastError();
    return TLeftoverKept::Unreadable;
  }
  return std::nullopt;
}

// Removes what killed replacements of the size bytes at data left in the held folder of
// place, and tells of every other file of the temporary naming why it stays. The search
// only proposes names: each is judged in the held folder itself.
void RemoveLeftovers(const TTargetPlace& place, const uint8_t* data, size_t size,
                     const TReplaceNotices& notices) {
  const std::string finalFolder = FinalPathOf(place.HeldFolder.get());
  for (const TSearchRec& entry :
       FindFiles(WithSeparator(place.Folder) + "~sp*.tmp", faHidden | faSysFile | faDirectory)) {
    if (!IsTemporarySiblingName(entry.Name)) continue;
    DWORD error = 0;
    const std::optional<TLeftoverKept> kept =
        RemoveIfLeftover(place, finalFolder, entry.Name, entry.Attr, data, size, error);
    if (kept && notices.LeftoverKept) notices.LeftoverKept(entry.Name, *kept, error);
  }
}

// Creates the temporary file in the held folder under the first free name for a target
// whose name has nameLength characters, with the given security descriptor (none: that
// of any new file in the folder). Creating never opens an existing file or link.
TDiscardedFile CreateTemporary(HANDLE folder, size_t nameLength, void* security, DWORD& error) {
  const uint32_t first = FirstAttempt(GetCurrentProcessId());
  for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    TOwnedHandle file =
        OpenInFolder(folder, TemporarySiblingName(nameLength, first + attempt),
                     GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE, 0, error, security);
    if (file) return TDiscardedFile(std::move(file));
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

// The privilege to restore files, which lets a process give a file another owner:
// enabled for the life of the scope where the process holds it (administrators and
// SYSTEM do, disabled), and put back as it was after.
class TRestorePrivilege {
 public:
  TRestorePrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
      return;
    }
    FToken = TOwnedHandle(token);
    TOKEN_PRIVILEGES restore{1, {}};
    restore.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = 0;
    // It succeeds also when the process lacks the privilege, and then says so.
    FHeld = LookupPrivilegeValueA(nullptr, SE_RESTORE_NAME, &restore.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &restore, sizeof FFormer, &FFormer, &size) &&
            GetLastError() == ERROR_SUCCESS;
  }
  ~TRestorePrivilege() {
    if (FHeld) AdjustTokenPrivileges(FToken.get(), FALSE, &FFormer, 0, nullptr, nullptr);
  }
  TRestorePrivilege(const TRestorePrivilege&) = delete;
  TRestorePrivilege& operator=(const TRestorePrivilege&) = delete;

  bool Held() const { return FHeld; }

 private:
  TOwnedHandle FToken;
  TOKEN_PRIVILEGES FFormer{};
  bool FHeld = false;
};

// The temporary file for a replacement of the existing target: with the old file's
// owner and DACL while the privilege to restore files is held, else (or when the owner is
// still refused) with its DACL alone, the owner then the process's own, which the notice
// OwnerNotKept tells.
TDiscardedFile CreateLikeTarget(TTargetPlace& place, const TReplaceNotices& notices, DWORD& error) {
  {
    const TRestorePrivilege restore;
    if (restore.Held()) {
      TDiscardedFile file = CreateTemporary(place.HeldFolder.get(), place.Name.size(),
                                            place.OwnerAndDacl.data(), error);
      if (file || error != ERROR_INVALID_OWNER) return file;
    }
  }
  TDiscardedFile file =
      CreateTemporary(place.HeldFolder.get(), place.Name.size(), place.Dacl.data(), error);
  if (file && notices.OwnerNotKept) notices.OwnerNotKept();
  return file;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, part, &written, nullptr)) return false;
    if (written == 0) {  // no progress: the disk takes no more
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Gives file the kept attributes and the creation time of the old file.
bool KeepAttributes(HANDLE file, const BY_HANDLE_FILE_INFORMATION& old) {
  FILE_BASIC_INFO basic{};
  basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
  basic.FileAttributes = old.dwFileAttributes & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// The rename of ntdll that takes flags, and its flags, which MinGW declares only for
// newer targets than Windows 7 (Windows 10 1709 has them).
constexpr auto kFileRenameInformationEx = static_cast<FILE_INFORMATION_CLASS>(65);
constexpr ULONG kRenameReplaceIfExists = 0x1, kRenamePosixSemantics = 0x2;

// FILE_RENAME_INFORMATION, whose first member is the flags of the Ex rename and, in its
// lowest byte, whether the plain rename replaces an existing file.
struct TRenameInformation {
  ULONG Flags;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};

// Renames file over name in the held folder, through ntdll: the name is taken relative
// to the folder's handle (the Win32 call refuses a root directory). With posix, with
// POSIX semantics. Gives 0 or the system's code.
DWORD RenameInto(HANDLE file, HANDLE folder, const std::string& name, bool posix) {
  const std::wstring wide = FromCodePage(name);
  std::vector<uint8_t> buffer(offsetof(TRenameInformation, FileName) +
                              (wide.size() + 1) * sizeof(WCHAR));
  auto* info = reinterpret_cast<TRenameInformation*>(buffer.data());
  info->Flags = kRenameReplaceIfExists | (posix ? kRenamePosixSemantics : 0);
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(WCHAR));
  std::copy(wide.begin(), wide.end(), info->FileName);
  IO_STATUS_BLOCK status;
  const NTSTATUS result =
      NtSetInformationFile(file, &status, info, static_cast<ULONG>(buffer.size()),
                           posix ? kFileRenameInformationEx : FileRenameInformation);
  return result < 0 ? RtlNtStatusToDosError(result) : 0;
}

TAttemptFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return TAttemptFailure::Held;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return TAttemptFailure::Unsupported;
    default:
      return TAttemptFailure::Other;
  }
}

// The final step: file renamed over the name in the held folder of place, tried again
// while another program holds it. With a target (ReplaceExisting), the name must still
// be that very file at every attempt.
DWORD RenameOver(HANDLE file, const TTargetPlace& place, const TFileIdentity* target,
                 const std::function<void()>& onWaiting) {
  const ULONGLONG deadline = GetTickCount64() + kInUseWaitMilliseconds;
  bool waited = false, posix = true;
  for (;;) {
    if (target) {
      switch (EntryIs(place.HeldFolder.get(), place.Name, *target)) {
        case TEntry::Gone:
          return ERROR_FILE_NOT_FOUND;
        case TEntry::Other:
          return kTargetChanged;
        case TEntry::TheFile:
          break;
      }
    }
    const DWORD error = RenameInto(file, place.HeldFolder.get(), place.Name, posix);
    if (error == 0) return 0;
    const TNextAttempt next = NextAttempt(FailureOf(error), posix);
    if (next == TNextAttempt::None) return error;
    if (next == TNextAttempt::PlainRenameAtOnce) posix = false;
    if (next == TNextAttempt::AfterPause) {
      if (GetTickCount64() >= deadline) return error;
      if (!waited && onWaiting) onWaiting();
      waited = true;
      Sleep(50);
    }
  }
}

}  // namespace

uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode, const TReplaceNotices& notices,
                             const std::optional<TFileIdentity>& checked) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  DWORD error = 0;
  TTargetPlace place;
  TDiscardedFile file;
  const bool existing = mode == TReplaceMode::ReplaceExisting;
  if (existing) {
    if ((error = LocateTarget(path, place))) return error;
    if (checked && *checked != place.Target.Identity) return kTargetChanged;
    RemoveLeftovers(place, bytes, size, notices);
    file = CreateLikeTarget(place, notices, error);
  } else {
    if ((error = HoldFolderOf(FullPath(path), place))) return error;
    file = CreateTemporary(place.HeldFolder.get(), place.Name.size(), nullptr, error);
  }
  if (!file) return error;

  if (!WriteAll(file.get(), bytes, size) || (existing && !KeepAttributes(file.get(), place.Old)) ||
      !FlushFileBuffers(file.get())) {
    return GetLastError();
  }
  error =
      RenameOver(file.get(), place, existing ? &place.Target.Identity : nullptr, notices.Waiting);
  if (error) return error;
  const TOwnedHandle replaced = file.Keep();  // it is the target now: closed, never removed
  if (notices.ReadBack) notices.ReadBack(ReadBackCrc(replaced.get()));
  return 0;
}

uint32_t LocateReplacement(const std::string& path, TReplacementTarget& target) {
  TTargetPlace place;
  const DWORD error = LocateTarget(path, place);
  if (error == 0 || error == kTargetChanged) target = place.Target;
  return error;
}
