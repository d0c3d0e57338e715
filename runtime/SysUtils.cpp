#include "SysUtils.h"

#include <cstring>
#include <cwchar>
#include <memory>

#include "Errors.h"
#include "LetterCase.h"
#include "SysErrorMessage.h"

namespace {

[[noreturn]] void RaiseLastOSError() {
  const DWORD code = GetLastError();
  throw EInOutError(code, SysErrorMessage(code));
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& pattern, DWORD mask) {
  constexpr DWORD kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
  std::vector<TSearchRec> found;
  WIN32_FIND_DATAA data;
  const TFindHandle search(FindFirstFileA(pattern.c_str(), &data));
  if (!search) return found;
  do {
    if ((data.dwFileAttributes & kSpecial & ~mask) == 0) {
      found.push_back({data.cFileName, data.dwFileAttributes});
    }
  } while (FindNextFileA(search.get(), &data));
  return found;
}

void TTypedFile::Reset(const std::string& fileName) {
  if (FHandle) Close();
  FHandle = TOwnedHandle(CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!FHandle) RaiseLastOSError();
}

int64_t TTypedFile::FileSize() const {
  LARGE_INTEGER size;
  if (!FHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    RaiseLastOSError();
  }
  if (!GetFileSizeEx(FHandle.get(), &size)) RaiseLastOSError();
  return size.QuadPart;
}

void TTypedFile::Close() {
  // Closed here rather than by the owner, so that a failure is raised.
  const HANDLE h = FHandle.release();
  if (!h) SetLastError(ERROR_INVALID_HANDLE);
  if (!h || !CloseHandle(h)) RaiseLastOSError();
}

std::optional<TFileIdentity> FileIdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
  return TFileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                       information.nFileIndexLow};
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
  // No access to the contents, every sharing: asking never disturbs another user of the
  // file. Folders open only with backup semantics.
  const TOwnedHandle file(CreateFileA(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  return FileIdentityOf(file.get());
}

bool IsDeviceName(const std::string& name) {
  static const wchar_t* const kDeviceNames[] = {L"CON", L"PRN",    L"AUX",
                                                L"NUL", L"CONIN$", L"CONOUT$"};
  static const wchar_t* const kNumberedDevices[] = {L"COM", L"LPT"};
  static const wchar_t kDeviceDigits[] = L"0123456789\u00B9\u00B2\u00B3";
  // Windows reads the name as characters of the system code page, so that byte 0xB9 of
  // code page 1252 is the superscript one of "COM\u00B9". Only the stem before the first
  // dot counts ("nul.txt"), without its trailing blanks ("NUL "). No file name is longer
  // than MAX_PATH characters.
  wchar_t stem[MAX_PATH + 1];
  if (name.empty() || name.size() > MAX_PATH) return false;
  const int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), stem, MAX_PATH);
  if (length <= 0) return false;
  stem[length] = L'\0';
  if (wchar_t* dot = std::wcschr(stem, L'.')) *dot = L'\0';
  size_t end = std::wcslen(stem);
  while (end > 0 && stem[end - 1] == L' ') stem[--end] = L'\0';
  for (wchar_t* c = stem; *c; ++c) *c = UpperCaseLetter(*c);
  for (const wchar_t* device : kDeviceNames) {
    if (std::wcscmp(stem, device) == 0) return true;
  }
  for (const wchar_t* prefix : kNumberedDevices) {
    if (end == 4 && std::wcsncmp(stem, prefix, 3) == 0 && std::wcschr(kDeviceDigits, stem[3])) {
      return true;
    }
  }
  return false;
}

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
  const size_t length = std::strlen(name);
  if (folder == 0 || folder + 1 + length >= MAX_PATH) return nullptr;
  path[folder] = '\\';
  std::memcpy(path + folder + 1, name, length + 1);
  // The altered search path takes the DLL's own imports from its folder first, and never
  // from the program's.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
