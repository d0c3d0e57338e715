// The replacement with POSIX calls, for the tools and tests that build natively: the
// temporary file is created with O_EXCL and O_NOFOLLOW, renamed over the target, and
// removed by its path on failure. No other program holds a file here, so the rename is
// tried once, and nothing is left by a killed run to clean up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileExists.h"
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

}  // namespace

uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode, const TReplaceNotices&) {
  const bool mustExist = mode == TReplaceMode::ReplaceExisting;
  if (mustExist && !FileExists(path)) return ENOENT;
  const size_t nameStart = FileNameStart(path, "/");
  const std::string folder = path.substr(0, nameStart);
  std::string temporary;
  int file = -1;
  const uint32_t first = FirstAttempt(static_cast<uint32_t>(getpid()));
  for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts && file < 0; ++attempt) {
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

uint32_t ProbeReplacement(const std::string& path) {
  return FileExists(path) ? 0 : ENOENT;
}
