// mkpayload PROGRAM SIZE OUTPUT
// Writes PROGRAM followed by filler, SIZE bytes in all (see Payload.h). The result is
// written beside OUTPUT and renamed over it only when it is complete (FileReplace.h),
// so a failed run leaves OUTPUT as it was.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "FileReplace.h"
#include "Payload.h"
#include "SysErrorMessage.h"
#include "ToolFiles.h"

namespace {

// Payloads beyond this size are taken for a mistyped size.
constexpr unsigned long long kMaxSize = 1ull << 30;

size_t ParseSize(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long size = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || size == 0 || size > kMaxSize) {
    throw std::runtime_error(std::string("the size '") + text +
                             "' is not a number of bytes from 1 to 1073741824");
  }
  return static_cast<size_t>(size);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string problem;
  if (!ReadWholeFile(path, bytes, problem)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const uint32_t error = ReplaceFileContents(path, bytes.data(), bytes.size());
  if (error != 0) throw std::runtime_error("cannot write " + path + ": " + SysErrorMessage(error));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkpayload PROGRAM SIZE OUTPUT\n");
    return 2;
  }
  try {
    const size_t size = ParseSize(argv[2]);
    const std::vector<uint8_t> program = ReadFile(argv[1]);
    WriteFile(argv[3], MakePayload(program, size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkpayload: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
