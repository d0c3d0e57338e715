/*
 * Turns a TToplevelDir choice into a folder, taken from system queries, the executable's path or
 * the user's shell folders in the registry, and joins it with a subdirectory. The path helpers
 * step through text by character, so a double-byte trail byte is never mistaken for a backslash.
 * System folder queries go through QueryFolder, which enlarges its buffer until the answer fits.
 * TSystemFolders lets the three-argument ResolveExtractFolder use other folders, but shell folders
 * always come from HKEY_CURRENT_USER.
 */
#include "Folders.h"

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>

#include "PathSplit.h"
#include "SysUtils.h"

namespace {

constexpr char kPathDelimiter = '\\';
// A colon also ends the folder part, so "C:a.txt" splits into "C:" and "a.txt".
constexpr char kFolderSeparators[] = "\\:";
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// A longer value makes the query fail, so it reads as empty.
constexpr DWORD kRegistryBufferSize = 1024;
// A full path holds at most 32,767 UTF-16 units, at most three bytes each in the code
// page (UTF-8).
constexpr DWORD kLongestPath = 3 * 32768;

// Runs a folder query of the GetWindowsDirectory kind, which gives the length of the
// text, or the size it needs (NUL included) when the buffer is too small, or 0 when it
// fails.
template <typename Query>
std::string QueryFolder(Query query) {
  std::string folder(MAX_PATH, '\0');
  DWORD length = query(&folder[0], static_cast<DWORD>(folder.size()));
  // A path of 300 characters: the first call, with 260, returns 301; the buffer becomes 301 and
  // the second call returns 300, which ends the loop.
  while (length > folder.size() && length <= kLongestPath) {
    folder.assign(length, '\0');
    length = query(&folder[0], length);
  }
  // A length below the buffer size is success; 0 or an answer still too large gives empty text,
  // which the next line turns into a single backslash.
  folder.resize(length < folder.size() ? length : 0);
  return IncludeTrailingPathDelimiter(folder);
}

std::string ShellFolder(const char* ValueName) {
  std::string folder;
  ReadRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, ValueName, folder);
  return folder;
}

// Folders built on the Windows folder get their name appended without a delimiter;
// ResolveExtractFolder adds it. tdNone and any value outside the enum give an empty base.
std::string BaseFolder(TToplevelDir ToplevelDir, const TSystemFolders& folders) {
  switch (ToplevelDir) {
    case tdCurrentDir:
      return ExtractFilePath(folders.ExecutablePath());
    case tdWindowsDir:
      return folders.WindowsFolder();
    case tdTempDir:
      return folders.TempFolder();
    case tdSystemDir:
      return folders.SystemFolder();
    case tdMediaDir:
      return folders.WindowsFolder() + "MEDIA";
    case tdCursorsDir:
      return folders.WindowsFolder() + "CURSORS";
    case tdHelpDir:
      return folders.WindowsFolder() + "HELP";
    case tdSamplesDir:
      return folders.WindowsFolder() + "SAMPLES";
    case tdDesktop:
      return ShellFolder("Desktop");
    case tdProgramFiles:
      // The first three characters are the drive root, as in "C:\" from "C:\Windows\", giving
      // "C:\Program Files".
      return folders.WindowsFolder().substr(0, 3) + "Program Files";
    case tdMyDocuments:
      return ShellFolder("Personal");
    case tdMyPictures:
      return ShellFolder("My Pictures");
    case tdAppData:
      return ShellFolder("AppData");
    case tdNone:
      break;
  }
  return {};
}

}  // namespace

std::string ResolveExtractFolder(TToplevelDir ToplevelDir, const std::string& Subdirectory) {
  return ResolveExtractFolder(ToplevelDir, Subdirectory, TSystemFolders());
}

std::string ResolveExtractFolder(TToplevelDir ToplevelDir, const std::string& Subdirectory,
                                 const TSystemFolders& Folders) {
  if (ToplevelDir == tdNone) return Subdirectory;
  // With Subdirectory "\\cache" this gives the base followed by "cache\"; an empty Subdirectory
  // becomes "\" and is then stripped, leaving only the base.
  return IncludeTrailingPathDelimiter(BaseFolder(ToplevelDir, Folders)) +
         StripLeadingChars(IncludeTrailingPathDelimiter(Subdirectory), kPathDelimiter);
}

std::string TSystemFolders::WindowsFolder() const {
  return WindowsFolderPath();
}

std::string TSystemFolders::SystemFolder() const {
  return SystemFolderPath();
}

std::string TSystemFolders::TempFolder() const {
  return TempFolderPath();
}

std::string TSystemFolders::ExecutablePath() const {
  // Sizes 260, 520 and on, doubling up to 66560: nine tries. A truncated path fills the buffer
  // exactly, so length equals size; a failure returns 0, which passes the test and gives an empty
  // path.
  for (DWORD size = MAX_PATH; size <= kLongestPath; size *= 2) {
    std::string path(size, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, &path[0], size);
    // A full buffer means the path was cut short.
    if (length < size) {
      path.resize(length);
      return path;
    }
  }
  return {};
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
  size_t lastChar = std::string::npos;
  // lastChar ends at the start of the last character, so only a backslash standing alone counts.
  for (size_t i = 0; i < Path.size(); i += CharacterLength(Path, i)) lastChar = i;
  if (lastChar != std::string::npos && Path[lastChar] == kPathDelimiter) return Path;
  return Path + kPathDelimiter;
}

std::string ExtractFilePath(const std::string& FileName) {
  return FileName.substr(0, FileNameStart(FileName, kFolderSeparators));
}

std::string ExtractFileName(const std::string& FileName) {
  return FileName.substr(FileNameStart(FileName, kFolderSeparators));
}

std::string StripLeadingChars(const std::string& Text, char Ch) {
  const size_t first = Text.find_first_not_of(Ch);
  return first == std::string::npos ? std::string() : Text.substr(first);
}

std::string WindowsFolderPath() {
  return QueryFolder([](char* buffer, DWORD size) { return GetWindowsDirectoryA(buffer, size); });
}

std::string SystemFolderPath() {
  return QueryFolder([](char* buffer, DWORD size) { return GetSystemDirectoryA(buffer, size); });
}

std::string TempFolderPath() {
  // GetTempPathA takes the size first; the lambda puts its arguments in the order QueryFolder
  // uses.
  return QueryFolder([](char* buffer, DWORD size) { return GetTempPathA(size, buffer); });
}

void CreateFileFolders(const std::string& FileName) {
  const std::string folders = ExtractFilePath(FileName);
  // For "C:\a\b\f.txt" the requests are "C:\", "C:\a\" and "C:\a\b\".
  for (size_t i = 0; i < folders.size(); i += CharacterLength(folders, i)) {
    if (folders[i] == kPathDelimiter) CreateDirectoryA(folders.substr(0, i + 1).c_str(), nullptr);
  }
}

bool FolderExists(const std::string& Path) {
  const DWORD attributes = GetFileAttributesA(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FolderIsEmpty(const std::string& Path) {
  if (!FolderExists(Path)) return false;
  const std::vector<TSearchRec> entries = FindFiles(
      IncludeTrailingPathDelimiter(Path) + "*.*", faHidden | faSysFile | faVolumeID | faDirectory);
  // A folder that can be listed has "." at least.
  if (entries.empty()) return false;
  return std::all_of(entries.begin(), entries.end(), [](const TSearchRec& entry) {
    return entry.Name == "." || entry.Name == "..";
  });
}

int64_t FileSize64(const std::string& FileName) {
  // No data access: measuring works also while another handle forbids sharing.
  const TOwnedHandle file(CreateFileA(FileName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  return file && GetFileSizeEx(file.get(), &size) ? size.QuadPart : -1;
}

bool OpenRegistryKey(HKEY& Key, const std::string& SubKey, REGSAM Access) {
  return RegOpenKeyExA(Key, StripLeadingChars(SubKey, kPathDelimiter).c_str(), 0, Access, &Key) ==
         ERROR_SUCCESS;
}

bool QueryRegistryValue(HKEY Key, const std::string& ValueName, DWORD& ValueType, DWORD& BufferSize,
                        BYTE* Buffer) {
  const LSTATUS status =
      RegQueryValueExA(Key, ValueName.c_str(), nullptr, &ValueType, Buffer, &BufferSize);
  // Only REG_SZ is treated this way; a zero-byte value of another type counts as read.
  return status == ERROR_SUCCESS && !(ValueType == REG_SZ && BufferSize == 0);
}

bool ReadRegistryString(HKEY Root, const std::string& KeyPath, const std::string& ValueName,
                        std::string& Value) {
  Value.clear();
  // Starts as the parent and is replaced by the opened key only on success, so Root is never
  // handed to TOwnedKey.
  HKEY key = Root;
  if (!OpenRegistryKey(key, KeyPath, KEY_READ)) return false;
  // Closed also when taking the text fails for want of memory.
  const TOwnedKey open(key);
  std::array<BYTE, kRegistryBufferSize> buffer;
  DWORD type = REG_SZ;
  // Goes in as the buffer's capacity and comes out as the number of bytes returned.
  DWORD size = kRegistryBufferSize;
  if (QueryRegistryValue(key, ValueName, type, size, buffer.data())) {
    // The data need not end in a NUL: stop at the bytes returned.
    BYTE* end = buffer.data() + std::min(size, kRegistryBufferSize);
    Value.assign(buffer.data(), std::find(buffer.data(), end, 0));
  }
  return true;
}
