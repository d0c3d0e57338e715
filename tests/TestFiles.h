// Real files for the tests: a temporary folder of each test's own, the working directory
// put back afterwards, whole files read and written in one call, and the lines of a text.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline std::string ExecutablePath() {
  char path[MAX_PATH * 4];
  return std::string(path, GetModuleFileNameA(nullptr, path, sizeof path));
}

// The test program's folder, with a trailing backslash.
inline std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.rfind('\\') + 1);
}

inline std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  std::string folder(size, '\0');
  folder.resize(GetCurrentDirectoryA(size, &folder[0]));
  return folder;
}

inline std::string WithBackslash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

inline bool IsFolder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in a folder (with or without its trailing backslash), without "." and "..",
// sorted without regard to letter case: a name that comes back in other letters keeps
// its place.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE listing = FindFirstFileA((WithBackslash(folder) + "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(listing, &entry));
  FindClose(listing);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

// Removes a folder with everything in it, hidden and system entries included.
inline void RemoveTree(const std::string& folder) {
  for (const std::string& name : Entries(folder)) {
    const std::string path = WithBackslash(folder) + name;
    const bool isFolder = IsFolder(path);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (isFolder) {
      RemoveTree(path);
    } else {
      DeleteFileA(path.c_str());
    }
  }
  RemoveDirectoryA(folder.c_str());
}

// Writes the file anew with exactly these bytes; a failure fails the test.
inline void WriteAll(const std::string& path, const void* data, size_t size) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  const BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == size) << path;
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  WriteAll(path, bytes.data(), bytes.size());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteAll(path, bytes.data(), bytes.size());
}

// The whole contents of a file, shared with any other reader or writer; false when the
// file cannot be opened.
inline bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bytes.clear();
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  CloseHandle(file);
  return true;
}

// The whole contents of a file; "<missing>" when it cannot be opened.
inline std::string ReadAll(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : "<missing>";
}

// The whole contents of a file; none when it cannot be opened.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return {bytes.begin(), bytes.end()};
}

// The lines of text, each ended by CR LF; what follows the last CR LF is no line.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A new folder of the test's own below the user's temporary folder, or below the folder
// given (with its trailing backslash), named after the test program, removed with
// everything in it.
class TempFolder {
 public:
  explicit TempFolder(std::string base = "") {
    if (base.empty()) {
      char temp[MAX_PATH + 1];
      base.assign(temp, GetTempPathA(sizeof temp, temp));
    }
    const std::string file = ExecutablePath().substr(ExecutableFolder().size());
    const std::string program = file.substr(0, file.rfind('.'));
    static int counter = 0;
    do {
      FPath = base + program + "." + std::to_string(GetCurrentProcessId()) + "." +
              std::to_string(++counter);
    } while (!CreateDirectoryA(FPath.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(IsFolder(FPath)) << FPath;
  }
  ~TempFolder() { RemoveTree(FPath); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder without a trailing backslash.
  const std::string& path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "\\" + name; }

  // A new folder in it, with a trailing backslash.
  std::string Subfolder(const std::string& name) const {
    const std::string folder = *this / name + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
  }

 private:
  std::string FPath;
};

// Puts the working directory back at the end of the scope, after making folder the
// working directory when one is given.
class WorkingDirectory {
 public:
  WorkingDirectory() : FFormer(CurrentFolder()) {}
  explicit WorkingDirectory(const std::string& folder) : WorkingDirectory() {
    EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
  }
  ~WorkingDirectory() { SetCurrentDirectoryA(FFormer.c_str()); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string FFormer;
};

// A file held open as another program holds it (a virus scanner, a running Stelvane):
// with the sharing and access given, until Close or the end of the scope.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD sharing, DWORD access = GENERIC_READ)
      : FFile(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(FFile, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  void Close() {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
    FFile = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE FFile;
};
