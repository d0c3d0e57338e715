#include "SysUtils.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "CodePage.h"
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
  // Wide: a name of the code page (UTF-8 takes up to three bytes a character) can be
  // longer than the ANSI search's fixed buffer, which then leaves it out.
  WIN32_FIND_DATAW data;
  const TFindHandle search(FindFirstFileW(FromCodePage(pattern).c_str(), &data));
  if (!search) return found;
  do {
    if ((data.dwFileAttributes & kSpecial & ~mask) == 0) {
      found.push_back({ToCodePage(data.cFileName).Text, data.dwFileAttributes});
    }
  } while (FindNextFileW(search.get(), &data));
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

std::optional<TFileIdentity> TTypedFile::Identity() const {
  return FHandle ? FileIdentityOf(FHandle.get()) : std::nullopt;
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

std::string FinalPathOf(HANDLE file) {
  for (const DWORD volumeName : {VOLUME_NAME_DOS, VOLUME_NAME_GUID}) {
    std::string path(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      const DWORD length = GetFinalPathNameByHandleA(
          file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | volumeName);
      if (length == 0) break;
      if (length < path.size()) return path.substr(0, length);
      // Windows asks for the length with the terminating NUL, Wine without it.
      path.assign(length + 1, '\0');
    }
  }
  return "";
}

bool IsDeviceName(const std::string& name) {
  static const wchar_t* const kDeviceNames[] = {L"CON", L"PRN",    L"AUX",
                                                L"NUL", L"CONIN$", L"CONOUT$"};
  static const wchar_t* const kNumberedDevices[] = {L"COM", L"LPT"};
  static const wchar_t kDeviceDigits[] = L"0123456789\u00B9\u00B2\u00B3";
  // Windows reads the name as characters of the code page, so that byte 0xB9 of code
  // page 1252 is the superscript one of "COM\u00B9", and so are bytes C2 B9 in UTF-8.
  // Only the stem before the first dot counts ("nul.txt"), without its trailing blanks
  // ("NUL ").
  std::wstring stem = FromCodePage(name);
  stem.resize(std::min(stem.find(L'.'), stem.size()));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = UpperCaseLetter(c);
  for (const wchar_t* device : kDeviceNames) {
    if (stem == device) return true;
  }
  for (const wchar_t* prefix : kNumberedDevices) {
    if (stem.size() == 4 && stem.compare(0, 3, prefix) == 0 &&
        std::wcschr(kDeviceDigits, stem[3])) {
      return true;
    }
  }
  return false;
}

HMODULE LoadSystemLibrary(const char* name) {
  // As long as the call says the folder is, with its NUL.
  std::string path(GetSystemDirectoryA(nullptr, 0), '\0');
  const UINT folder = GetSystemDirectoryA(path.data(), static_cast<UINT>(path.size()));
  if (folder == 0 || folder >= path.size()) return nullptr;
  path.resize(folder);
  path += '\\';
  path += name;
  // The altered search path takes the DLL's own imports from its folder first, and never
  // from the program's.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
