#include "ToolFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "FileReplace.h"
#include "SysErrorMessage.h"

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
std::string MidLine(std::string text) {
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
  std::error_code ec;
  const fs::path file = ToolPath(path);
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    problem = MidLine(ec.message());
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
  const uint32_t error = ReplaceFileContents(path, data, size);
  if (error == 0) return true;
  problem = MidLine(SysErrorMessage(error));
  return false;
}
