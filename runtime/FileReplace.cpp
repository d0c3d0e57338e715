#include "FileReplace.h"

#include "FileExists.h"
#include "HexDigits.h"
#include "PathSplit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <memory>
#include <vector>

#include "SysUtils.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

constexpr uint32_t kAttempts = 64;

// "~sp" and ".tmp" around the digits of a temporary name.
constexpr size_t kPrefixLength = 3, kSuffixLength = 4;

// A different start for every call and process, so that attempts rarely collide.
uint32_t FirstAttempt() {
  static std::atomic<uint32_t> calls{0};
#ifdef _WIN32
  const uint32_t process = GetCurrentProcessId();
#else
  const uint32_t process = static_cast<uint32_t>(getpid());
#endif
  return process * 2654435761u + calls++ * 40503u;
}

}  // namespace

std::string TemporarySiblingName(size_t nameLength, uint32_t attempt) {
  // "~sp" and ".tmp" take seven characters; the digits fill the rest, one to four.
  const int digits = static_cast<int>(std::clamp<size_t>(nameLength, 8, 11) - 7);
  return "~sp" + HexDigits(attempt, digits) + ".tmp";
}

bool IsTemporarySiblingName(const std::string& name) {
  const size_t fixed = kPrefixLength + kSuffixLength;
  if (name.size() <= fixed || name.size() > fixed + 4) return false;
  if (name.compare(0, kPrefixLength, "~sp") != 0) return false;
  if (name.compare(name.size() - kSuffixLength, kSuffixLength, ".tmp") != 0) return false;
  return std::all_of(name.begin() + kPrefixLength, name.end() - kSuffixLength,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TNextAttempt NextAttempt(TAttemptFailure failure, bool targetHeld, bool deniedWhileFreeBefore) {
  switch (failure) {
    case TAttemptFailure::InUse:
      return TNextAttempt::AfterPause;
    case TAttemptFailure::Denied:
      if (targetHeld) return TNextAttempt::AfterPause;
      return deniedWhileFreeBefore ? TNextAttempt::None : TNextAttempt::AtOnce;
    case TAttemptFailure::Other:
      break;
  }
  return TNextAttempt::None;
}

#ifdef _WIN32

namespace {

constexpr char kSeparators[] = "\\/:";

// What a replaced file keeps of the old one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Removes the file open as file (with DELETE and FILE_WRITE_ATTRIBUTES access) through
// its handle, wherever it is now; a read-only file is made writable first, since it
// cannot be deleted.
void Discard(HANDLE file) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  FILE_DISPOSITION_INFO disposition{TRUE};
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

// Removes what killed runs left in folder: plain files of the temporary naming, with no
// other name, that no process holds open (those fail to open without sharing, and stay).
void RemoveLeftovers(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  const TFindHandle search(FindFirstFileA((folder + "~sp*.tmp").c_str(), &entry));
  if (!search) return;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !IsTemporarySiblingName(entry.cFileName)) {
      continue;
    }
    const TOwnedHandle file(CreateFileA(
        (folder + entry.cFileName).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
        0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (file && GetFileInformationByHandle(file.get(), &information) &&
        information.nNumberOfLinks == 1) {
      Discard(file.get());
    }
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

// Creates the temporary file beside the target under the first free name, with the
// given security descriptor (none: that of any new file in the folder).
TDiscardedFile CreateTemporary(const std::string& folder, size_t nameLength, void* security,
                               DWORD& error) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  const uint32_t first = FirstAttempt();
  for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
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

// The temporary file for a replacement of the existing target at path: with the old
// file's owner and DACL, or its DACL alone when the process may not assign that owner.
TDiscardedFile CreateLikeTarget(const std::string& path, const std::string& folder,
                                size_t nameLength, DWORD& error) {
  std::vector<uint8_t> security;
  if (!ReadSecurity(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, security)) {
    error = GetLastError();
    return nullptr;
  }
  TDiscardedFile file = CreateTemporary(folder, nameLength, security.data(), error);
  if (file || error != ERROR_INVALID_OWNER) return file;
  if (!ReadSecurity(path, DACL_SECURITY_INFORMATION, security)) {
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
bool KeepAttributes(HANDLE file, const WIN32_FILE_ATTRIBUTE_DATA& old) {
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
  const HANDLE probe =
      CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

TAttemptFailure FailureOf(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return TAttemptFailure::InUse;
  }
  return error == ERROR_ACCESS_DENIED ? TAttemptFailure::Denied : TAttemptFailure::Other;
}

// The final step: file renamed over path, tried again while another program holds path.
uint32_t RenameOver(HANDLE file, const std::string& path, TReplaceMode mode,
                    const TWaitingForTarget& onWaiting) {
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
                             TReplaceMode mode, const TWaitingForTarget& onWaiting) {
  const size_t nameStart = FileNameStart(path, kSeparators);
  const std::string folder = path.substr(0, nameStart);
  const size_t nameLength = path.size() - nameStart;
  WIN32_FILE_ATTRIBUTE_DATA old{};
  TOwnedHandle heldFolder;
  DWORD error = 0;
  TDiscardedFile file;
  if (mode == TReplaceMode::ReplaceExisting) {
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &old)) return GetLastError();
    if (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_FILE_NOT_FOUND;
    // Any data access with delete sharing withheld keeps the folder where it is.
    heldFolder = TOwnedHandle(CreateFileA((folder + ".").c_str(), FILE_LIST_DIRECTORY,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!heldFolder) return GetLastError();
    RemoveLeftovers(folder);
    file = CreateLikeTarget(path, folder, nameLength, error);
  } else {
    file = CreateTemporary(folder, nameLength, nullptr, error);
  }
  if (!file) return error;

  if (!WriteAll(file.get(), static_cast<const uint8_t*>(data), size) ||
      (mode == TReplaceMode::ReplaceExisting && !KeepAttributes(file.get(), old)) ||
      !FlushFileBuffers(file.get())) {
    return GetLastError();
  }
  error = RenameOver(file.get(), path, mode, onWaiting);
  if (error == 0) CloseHandle(file.release());  // it is the target now
  return error;
}

#else

namespace {

constexpr char kSeparators[] = "/";

bool WriteAll(int file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(file, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {  // no progress: the disk takes no more
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode, const TWaitingForTarget&) {
  const bool mustExist = mode == TReplaceMode::ReplaceExisting;
  if (mustExist && !FileExists(path)) return ENOENT;
  const size_t nameStart = FileNameStart(path, kSeparators);
  const std::string folder = path.substr(0, nameStart);
  std::string temporary;
  int file = -1;
  const uint32_t first = FirstAttempt();
  for (uint32_t attempt = 0; attempt < kAttempts && file < 0; ++attempt) {
    temporary = folder + TemporarySiblingName(path.size() - nameStart, first + attempt);
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) return static_cast<uint32_t>(errno);
  }
  if (file < 0) return EEXIST;

  bool written = WriteAll(file, static_cast<const uint8_t*>(data), size) && fsync(file) == 0;
  uint32_t error = written ? 0 : static_cast<uint32_t>(errno);
  if (close(file) != 0 && written) {
    written = false;
    error = static_cast<uint32_t>(errno);
  }
  if (written && mustExist && !FileExists(path)) {
    written = false;
    error = ENOENT;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return 0;
  if (written) error = static_cast<uint32_t>(errno);
  unlink(temporary.c_str());
  return error;
}

#endif
