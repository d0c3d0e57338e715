// Linked into servicepack_crash, a test build of ServicePack.exe, and nothing else: makes
// the program crash on purpose where the environment variable CRASH_ON_PURPOSE says:
//   "paint"       in a window procedure, at the window's first WM_PAINT (BeginPaint);
//   any other     when the log is written a line that holds this text (WriteFile);
// with an access violation in the program's own code, or, where CRASH_WITH is "raise",
// with an exception that the system raises (kRaisedException) and nothing handles.
// Before WinMain runs, it puts functions of its own in the places of those two in the
// program's import table (ImportSeam.h); the program's own code is the shipped one.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ImportSeam.h"

namespace {

std::string CrashAt;
bool Raise = false;

constexpr DWORD kRaisedException = 0xE0000001;

// The value of the environment variable name; empty when it is not set.
std::string Environment(const char* name) {
  char value[256];
  const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
  return size < sizeof value ? std::string(value, size) : std::string();
}

[[noreturn]] void Crash() {
  if (Raise) RaiseException(kRaisedException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}

using TWriteFile = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
TWriteFile SystemWriteFile;

BOOL WINAPI WriteFileOrCrash(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (std::string_view(static_cast<const char*>(data), size).find(CrashAt) !=
      std::string_view::npos) {
    Crash();
  }
  return SystemWriteFile(file, data, size, written, overlapped);
}

HDC WINAPI CrashInsteadOfBeginPaint(HWND, LPPAINTSTRUCT) {
  Crash();
}

// The functions replaced, for the life of the process.
const struct TCrashOnPurpose {
  TCrashOnPurpose() {
    CrashAt = Environment("CRASH_ON_PURPOSE");
    if (CrashAt.empty()) return;
    Raise = Environment("CRASH_WITH") == "raise";
    if (CrashAt == "paint") {
      Replaced.emplace("user32.dll", "BeginPaint", &CrashInsteadOfBeginPaint);
    } else {
      Replaced.emplace("kernel32.dll", "WriteFile", &WriteFileOrCrash);
      SystemWriteFile = Replaced->Former<TWriteFile>();
    }
  }
  std::optional<TImportReplaced> Replaced;
} CrashOnPurpose;

}  // namespace
