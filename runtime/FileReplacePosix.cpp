// The replacement with POSIX calls, for the tools and tests that build natively: the
// temporary file is created with O_EXCL and O_NOFOLLOW, renamed over the target, and
// removed by its path on failure. No other program holds a file here, so the rename is
// tried once, and nothing is left by a killed run to clean up. A file's identity is its
// device and inode; a link is not followed: the rename replaces the name itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Crc32.h"
#include "FileReplace.h"
#include "FileReplaceAttempts.h"
#include "PathSplit.h"

namespace {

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

// The identity of the file that path names, a link not followed; 0 or errno. A folder
// counts as no file.
uint32_t IdentityAt(const std::string& path, TFileIdentity& identity) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return static_cast<uint32_t>(errno);
  if (S_ISDIR(status.st_mode)) return ENOENT;
  const auto inode = static_cast<uint64_t>(status.st_ino);
  identity = {static_cast<uint32_t>(status.st_dev), static_cast<uint32_t>(inode >> 32),
              static_cast<uint32_t>(inode)};
  return 0;
}

// Whether path still leads to the file target: 0, ENOENT when it is gone, else
// kTargetChanged.
uint32_t StillThere(const std::string& path, const TFileIdentity& target) {
  TFileIdentity now{};
  if (IdentityAt(path, now) != 0) return ENOENT;
  return now == target ? 0 : kTargetChanged;
}

// The CRC-32 of the open file from its start; none when it cannot be read.
std::optional<uint32_t> ReadBackCrc(int file) {
  if (lseek(file, 0, SEEK_SET) != 0) return std::nullopt;
  std::vector<uint8_t> piece(1 << 16);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t read = ::read(file, piece.data(), piece.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    if (read == 0) return crc;
    crc = Crc32(piece.data(), static_cast<size_t>(read), crc);
  }
}

}  // namespace

uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode, const TReplaceNotices& notices,
                             const std::optional<TFileIdentity>& checked) {
  const bool mustExist = mode == TReplaceMode::ReplaceExisting;
  TFileIdentity target{};
  if (mustExist) {
    if (const uint32_t error = IdentityAt(path, target)) return error;
    if (checked && *checked != target) return kTargetChanged;
  }
  const size_t nameStart = FileNameStart(path, "/");
  const std::string folder = path.substr(0, nameStart);
  std::string temporary;
  int file = -1;
  const uint32_t first = FirstAttempt(static_cast<uint32_t>(getpid()));
  for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts && file < 0; ++attempt) {
    temporary = folder + TemporarySiblingName(path.size() - nameStart, first + attempt);
    file = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) return static_cast<uint32_t>(errno);
  }
  if (file < 0) return EEXIST;

  const bool written = WriteAll(file, static_cast<const uint8_t*>(data), size) && fsync(file) == 0;
  uint32_t error = written ? 0 : static_cast<uint32_t>(errno);
  if (written && mustExist) error = StillThere(path, target);
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
    error = static_cast<uint32_t>(errno);
  }
  if (error == 0 && notices.ReadBack) notices.ReadBack(ReadBackCrc(file));
  if (close(file) != 0 && error == 0) error = static_cast<uint32_t>(errno);
  if (error != 0) unlink(temporary.c_str());
  return error;
}

uint32_t LocateReplacement(const std::string& path, TReplacementTarget& target) {
  TReplacementTarget found;
  if (const uint32_t error = IdentityAt(path, found.Identity)) return error;
  found.File = path;
  target = found;
  return 0;
}
