// The replacement with Win32 calls, on paths of the system code page.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "FileExists.h"
#include "FileReplace.h"
#include "FileReplaceAttempts.h"
#include "PathSplit.h"
#include "SysUtils.h"

namespace {

// What a replaced file keeps of the old one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The path through which the system reaches the open file: links followed, in the
// "\\?\" form; empty when the system cannot tell (GetLastError says why).
std::string FinalPath(HANDLE file) {
  std::string path(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleA(
        file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) break;
    if (length < path.size()) return path.substr(0, length);
    // Windows asks for the length with the terminating NUL, Wine without it.
    path.assign(length + 1, '\0');
  }
  return "";
}

// The position after the last separator of a final path (never 0: it has a root).
size_t NameStart(const std::string& path) {
  return FileNameStart(path, "\\");
}

// A folder's final path, which ends in a separator only at a root, with one after it.
std::string WithSeparator(const std::string& folder) {
  return NameStart(folder) == folder.size() ? folder : folder + '\\';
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

struct TDiscardFile {
  void operator()(HANDLE file) const {
    Discard(file);
    CloseHandle(file);
  }
};
// A file that is removed when it goes out of scope, unless it is released.
using TDiscardedFile = std::unique_ptr<void, TDiscardFile>;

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

// Removes the file of the temporary naming found as name in folder, the held folder whose
// final path is finalFolder, when it is what a killed replacement of the size bytes at
// data left; else gives why it stays, with the system's code in error where there is one.
std::optional<TLeftoverKept> RemoveIfLeftover(const std::string& folder,
                                              const std::string& finalFolder, const char* name,
                                              DWORD foundAttributes, const uint8_t* data,
                                              size_t size, DWORD& error) {
  if (foundAttributes & FILE_ATTRIBUTE_DIRECTORY) return TLeftoverKept::Folder;
  if (foundAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TLeftoverKept::Link;
  const std::string path = WithSeparator(folder) + name;
  // Without sharing: a file that another program holds fails to open, and stays.
  const TOwnedHandle file(CreateFileA(
      path.c_str(), DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file && GetLastError() == ERROR_SHARING_VIOLATION) return TLeftoverKept::Held;
  if (!file) {
    error = GetLastError();
    return TLeftoverKept::Unreadable;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) {
    error = GetLastError();
    return TLeftoverKept::Unreadable;
  }
  // A link that the file system does not show as one (a Unix link under Wine) gives
  // itself away by its final path, which names the file it leads to. Both paths come
  // from the file system, in its letter case.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      FinalPath(file.get()) != WithSeparator(finalFolder) + name) {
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

// The full path of path, as the system resolves it; path itself when it cannot.
std::string FullPath(const std::string& path) {
  const DWORD length = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  std::string full(length, '\0');
  const DWORD written = GetFullPathNameA(path.c_str(), length, full.data(), nullptr);
  return written > 0 && written < length ? full.substr(0, written) : path;
}

// The existing target as the replacement works on it: the file that its path leads to,
// and that file's folder, held open without delete sharing.
struct TTargetPlace {
  std::string File;         // the path as given, full, or else the file's final path
  std::string Folder;       // the folder of File, without a separator unless it is a root
  TOwnedHandle HeldFolder;  // Folder, held
  std::string FinalFolder;  // the final path of the held folder
  BY_HANDLE_FILE_INFORMATION Old;
};

// Holds the folder of place.File; gives 0 or the system's code.
DWORD HoldFolder(TTargetPlace& place) {
  // A drive's root keeps its separator: without it, "C:" names a current folder and
  // "\\?\C:" the volume.
  const size_t separator = NameStart(place.File) - 1;
  const bool root = separator > 0 && place.File[separator - 1] == ':';
  place.Folder = place.File.substr(0, root ? separator + 1 : separator);
  // Any data access with delete sharing withheld keeps the folder where it is.
  place.HeldFolder = TOwnedHandle(CreateFileA(place.Folder.c_str(), FILE_LIST_DIRECTORY,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!place.HeldFolder) return GetLastError();
  place.FinalFolder = FinalPath(place.HeldFolder.get());
  return place.FinalFolder.empty() ? GetLastError() : 0;
}

// Finds the existing target at path and holds its folder; gives 0 or the system's code.
// The path as given stays where it names the file itself, so that it is no longer than
// it was; a link is followed to the file's final path.
DWORD LocateTarget(const std::string& path, TTargetPlace& place) {
  const TOwnedHandle target(CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target || !GetFileInformationByHandle(target.get(), &place.Old)) return GetLastError();
  if (place.Old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_FILE_NOT_FOUND;
  const std::string final = FinalPath(target.get());
  if (final.empty()) return GetLastError();
  place.File = FullPath(path);
  if (const DWORD error = HoldFolder(place)) return error;
  if (WithSeparator(place.FinalFolder) + place.File.substr(NameStart(place.File)) == final) {
    return 0;
  }
  place.File = final;
  return HoldFolder(place);
}

// Removes what killed replacements of the size bytes at data left in the held folder of
// place, and tells of every other file of the temporary naming why it stays.
void RemoveLeftovers(const TTargetPlace& place, const uint8_t* data, size_t size,
                     const TReplaceNotices& notices) {
  WIN32_FIND_DATAA entry;
  const TFindHandle search(
      FindFirstFileA((WithSeparator(place.Folder) + "~sp*.tmp").c_str(), &entry));
  if (!search) return;
  do {
    const std::string name = entry.cFileName;
    if (!IsTemporarySiblingName(name)) continue;
    DWORD error = 0;
    const std::optional<TLeftoverKept> kept =
        RemoveIfLeftover(place.Folder, place.FinalFolder, entry.cFileName, entry.dwFileAttributes,
                         data, size, error);
    if (kept && notices.LeftoverKept) notices.LeftoverKept(name, *kept, error);
  } while (FindNextFileA(search.get(), &entry));
}

// The self-relative security descriptor of the file at path, with the parts asked for.
bool ReadSecurity(const std::string& path, SECURITY_INFORMATION parts,
                  std::vector<uint8_t>& descriptor) {
  DWORD needed = 0;
  do {
    descriptor.resize(needed);
    if (GetFileSecurityA(path.c_str(), parts, descriptor.data(), needed, &needed)) return true;
  } while (GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > descriptor.size());
  return false;
}

// Creates the temporary file in folder (with its separator) under the first free name for a target
// whose name has nameLength characters, with the given security descriptor (none: that of any new
// file in the folder). CREATE_NEW never opens an existing file or link.
TDiscardedFile CreateTemporary(const std::string& folder, size_t nameLength, void* security,
                               DWORD& error) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  const uint32_t first = FirstAttempt(GetCurrentProcessId());
  for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string path = folder + TemporarySiblingName(nameLength, first + attempt);
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, security ? &attributes : nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return TDiscardedFile(file);
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return nullptr;
}

// The temporary file for a replacement of the existing target: with the old file's
// owner and DACL, or its DACL alone when the process may not assign that owner.
TDiscardedFile CreateLikeTarget(const TTargetPlace& place, size_t nameLength, DWORD& error) {
  std::vector<uint8_t> security;
  if (!ReadSecurity(place.File, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, security)) {
    error = GetLastError();
    return nullptr;
  }
  const std::string folder = WithSeparator(place.Folder);
  TDiscardedFile file = CreateTemporary(folder, nameLength, security.data(), error);
  if (file || error != ERROR_INVALID_OWNER) return file;
  if (!ReadSecurity(place.File, DACL_SECURITY_INFORMATION, security)) {
    error = GetLastError();
    return nullptr;
  }
  return CreateTemporary(folder, nameLength, security.data(), error);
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

// The rename of a file over path, as SetFileInformationByHandle takes it.
std::vector<uint8_t> RenameOverInfo(const std::string& path) {
  const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int length = MultiByteToWideChar(codePage, 0, path.c_str(), -1, nullptr, 0);
  std::vector<uint8_t> buffer(offsetof(FILE_RENAME_INFO, FileName) + length * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = (length - 1) * sizeof(WCHAR);  // without the terminating NUL
  MultiByteToWideChar(codePage, 0, path.c_str(), -1, info->FileName, length);
  return buffer;
}

// Whether another program has the file at path open: it cannot be opened without
// sharing.
bool IsHeld(const std::string& path) {
  const TOwnedHandle probe(
      CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

TAttemptFailure FailureOf(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return TAttemptFailure::InUse;
  }
  return error == ERROR_ACCESS_DENIED ? TAttemptFailure::Denied : TAttemptFailure::Other;
}

// The final step: file renamed over path, tried again while another program holds path.
uint32_t RenameOver(HANDLE file, const std::string& path, TReplaceMode mode,
                    const std::function<void()>& onWaiting) {
  std::vector<uint8_t> rename = RenameOverInfo(path);
  const ULONGLONG deadline = GetTickCount64() + kInUseWaitMilliseconds;
  bool waited = false, deniedWhileFree = false;
  for (;;) {
    if (mode == TReplaceMode::ReplaceExisting && !FileExists(path)) return ERROR_FILE_NOT_FOUND;
    if (SetFileInformationByHandle(file, FileRenameInfo, rename.data(),
                                   static_cast<DWORD>(rename.size()))) {
      return 0;
    }
    const DWORD error = GetLastError();
    const TAttemptFailure failure = FailureOf(error);
    const bool held = failure == TAttemptFailure::Denied && IsHeld(path);
    const TNextAttempt next = NextAttempt(failure, held, deniedWhileFree);
    deniedWhileFree = failure == TAttemptFailure::Denied && !held;
    if (next == TNextAttempt::None) return error;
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
                             TReplaceMode mode, const TReplaceNotices& notices) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  DWORD error = 0;
  TTargetPlace place;
  TDiscardedFile file;
  if (mode == TReplaceMode::ReplaceExisting) {
    error = LocateTarget(path, place);
    if (error) return error;
    RemoveLeftovers(place, bytes, size, notices);
    file = CreateLikeTarget(place, place.File.size() - NameStart(place.File), error);
  } else {
    place.File = FullPath(path);
    const size_t nameStart = FileNameStart(place.File, "\\/:");
    place.Folder = place.File.substr(0, nameStart);
    file = CreateTemporary(place.Folder, place.File.size() - nameStart, nullptr, error);
  }
  if (!file) return error;

  if (!WriteAll(file.get(), bytes, size) ||
      (mode == TReplaceMode::ReplaceExisting && !KeepAttributes(file.get(), place.Old)) ||
      !FlushFileBuffers(file.get())) {
    return GetLastError();
  }
  error = RenameOver(file.get(), place.File, mode, notices.Waiting);
  if (error == 0) CloseHandle(file.release());  // it is the target now
  return error;
}

uint32_t ProbeReplacement(const std::string& path) {
  TTargetPlace place;
  return LocateTarget(path, place);
}
