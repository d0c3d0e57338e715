#include "ToolFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Command-line paths on Windows are text of the system code page, which the standard
// library would read as another encoding: it gets them as wide text instead.
fs::path ToolPath(const std::string& path) {
#ifdef _WIN32
  const int size = static_cast<int>(path.size());
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), static_cast<int>(wide.size()));
  return fs::path(wide);
#else
  return fs::path(path);
#endif
}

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
    if (!fs::exists(ToolPath(candidate), ec)) return candidate;
  }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
  std::error_code ec;
  const fs::path file = ToolPath(path);
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    problem = Reason(ec);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  bytes.resize(size);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    problem = "read error";
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size,
                    std::string& problem) {
  const std::string temporary = TemporaryNameBeside(path);
  {
    std::ofstream out(ToolPath(temporary), std::ios::binary | std::ios::trunc);
    if (!out) {
      problem = "cannot create " + temporary;
      return false;
    }
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(ToolPath(temporary), ignored);
      problem = "write error";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(ToolPath(temporary), ToolPath(path), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(ToolPath(temporary), ignored);
    problem = Reason(ec);
    return false;
  }
  return true;
}
