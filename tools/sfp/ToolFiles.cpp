#include "ToolFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// System messages may end in a line break or a full stop; callers put them mid-line.
std::string Reason(const std::error_code& ec) {
  std::string text = ec.message();
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// A name beside path that no file has yet. Where the folder cannot be examined, the
// name is returned all the same and creating the file reports the problem.
std::string TemporaryNameBeside(const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    std::string candidate = path + ".sfp-" + std::to_string(attempt) + ".tmp";
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    problem = Reason(ec);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.resize(size);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    problem = "read error";
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& problem) {
  const std::string temporary = TemporaryNameBeside(path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      problem = "cannot create " + temporary;
      return false;
    }
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      problem = "write error";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    problem = Reason(ec);
    return false;
  }
  return true;
}
