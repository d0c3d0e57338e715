#include "SysUtils.h"

#include <memory>

#include "Errors.h"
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

TTypedFile::~TTypedFile() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

void TTypedFile::Reset(const std::string& fileName) {
  if (FHandle != INVALID_HANDLE_VALUE) Close();
  FHandle = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) RaiseLastOSError();
}

int64_t TTypedFile::FileSize() const {
  LARGE_INTEGER size;
  if (FHandle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    RaiseLastOSError();
  }
  if (!GetFileSizeEx(FHandle, &size)) RaiseLastOSError();
  return size.QuadPart;
}

void TTypedFile::Close() {
  const HANDLE h = FHandle;
  FHandle = INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) SetLastError(ERROR_INVALID_HANDLE);
  if (h == INVALID_HANDLE_VALUE || !CloseHandle(h)) RaiseLastOSError();
}
