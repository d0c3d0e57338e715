#include "FileReplace.h"

#include "HexDigits.h"
#include "PathSplit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

constexpr uint32_t kAttempts = 64;

// Where the target's folder ends: after any separator the platform takes in a path.
#ifdef _WIN32
constexpr char kSeparators[] = "\\/:";
#else
constexpr char kSeparators[] = "/";
#endif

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

#ifdef _WIN32

using TNativeFile = HANDLE;
const TNativeFile kNoFile = INVALID_HANDLE_VALUE;

uint32_t LastError() {
  return GetLastError();
}

TNativeFile CreateNew(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool IsTaken(uint32_t error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool WriteAll(TNativeFile file, const uint8_t* data, size_t size) {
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

bool Flush(TNativeFile file) {
  return FlushFileBuffers(file);
}

bool CloseFile(TNativeFile file) {
  return CloseHandle(file);
}

bool Exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr uint32_t kNotFound = ERROR_FILE_NOT_FOUND;

// Whether a rename over target failed because another program has the target open: a
// sharing or lock violation, or access denied while the target is open elsewhere (a
// read-only target or a folder in its place is denied for good).
bool IsInUse(DWORD error, const std::string& target) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const HANDLE probe = CreateFileA(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

bool RenameOver(const std::string& from, const std::string& to) {
  const ULONGLONG deadline = GetTickCount64() + kInUseWaitMilliseconds;
  while (
      !MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (GetTickCount64() >= deadline || !IsInUse(error, to)) {
      SetLastError(error);
      return false;
    }
    Sleep(50);
  }
  return true;
}

void Remove(const std::string& path) {
  DeleteFileA(path.c_str());
}

#else

using TNativeFile = int;
const TNativeFile kNoFile = -1;

uint32_t LastError() {
  return static_cast<uint32_t>(errno);
}

TNativeFile CreateNew(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool IsTaken(uint32_t error) {
  return error == EEXIST;
}

bool WriteAll(TNativeFile file, const uint8_t* data, size_t size) {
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

bool Flush(TNativeFile file) {
  return fsync(file) == 0;
}

bool CloseFile(TNativeFile file) {
  return close(file) == 0;
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

constexpr uint32_t kNotFound = ENOENT;

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::string& path) {
  unlink(path.c_str());
}

#endif

}  // namespace

std::string TemporarySiblingName(size_t nameLength, uint32_t attempt) {
  // "~sp" and ".tmp" take seven characters; the digits fill the rest, one to four.
  const int digits = static_cast<int>(std::clamp<size_t>(nameLength, 8, 11) - 7);
  return "~sp" + HexDigits(attempt, digits) + ".tmp";
}

uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode) {
  const size_t nameStart = FileNameStart(path, kSeparators);
  const std::string folder = path.substr(0, nameStart);
  std::string temporary;
  TNativeFile file = kNoFile;
  uint32_t error = 0;
  const uint32_t first = FirstAttempt();
  for (uint32_t attempt = 0; attempt < kAttempts && file == kNoFile; ++attempt) {
    temporary = folder + TemporarySiblingName(path.size() - nameStart, first + attempt);
    file = CreateNew(temporary);
    if (file == kNoFile && !IsTaken(error = LastError())) return error;
  }
  if (file == kNoFile) return error;

  bool written = WriteAll(file, static_cast<const uint8_t*>(data), size) && Flush(file);
  if (!written) error = LastError();
  if (!CloseFile(file) && written) {
    written = false;
    error = LastError();
  }
  if (written && mode == TReplaceMode::ReplaceExisting && !Exists(path)) {
    written = false;
    error = kNotFound;
  }
  if (written && RenameOver(temporary, path)) return 0;
  if (written) error = LastError();
  Remove(temporary);
  return error;
}
