// Linked into servicepack_crash, a test build of ServicePack.exe, and nothing else: makes
// the program crash on purpose where the environment variable CRASH_ON_PURPOSE says:
//   "paint"       in a window procedure, at the window's first WM_PAINT (BeginPaint);
//   any other     when the log is written a line that holds this text (WriteFile);
// with an access violation in the program's own code, or, where CRASH_WITH is "raise",
// with an exception that the system raises (kRaisedException) and nothing handles.
// Before WinMain runs, it puts functions of its own in the places of those two in the
// program's import table, which it reads as the loader does (PeImports.h); the program's
// own code is the shipped one.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "PeImage.h"
#include "PeImports.h"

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

// Puts replacement in the place of the function name of dll in this program's import
// table; gives the function it takes the place of, or null.
void* ReplaceImport(std::string_view dll, std::string_view name, void* replacement) {
  auto* const module = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
  const uint32_t size = TPeImage(module, 4096, TPeLayout::Loaded).SizeOfImage();
  const TPeImage image(module, size, TPeLayout::Loaded);
  const auto dlls = ReadPeImports(image);
  if (!dlls) return nullptr;
  for (const TPeImportedDll& imported : *dlls) {
    if (imported.Name.size() != dll.size() ||
        _strnicmp(imported.Name.data(), dll.data(), dll.size()) != 0) {
      continue;
    }
    for (size_t i = 0; i < imported.Functions.size(); ++i) {
      if (imported.Functions[i].Name != name) continue;
      auto** const slot = reinterpret_cast<void**>(module + imported.AddressTable) + i;
      DWORD protection = 0;
      VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
      void* const replaced = *slot;
      *slot = replacement;
      VirtualProtect(slot, sizeof *slot, protection, &protection);
      return replaced;
    }
  }
  return nullptr;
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

const struct TCrashOnPurpose {
  TCrashOnPurpose() {
    CrashAt = Environment("CRASH_ON_PURPOSE");
    if (CrashAt.empty()) return;
    Raise = Environment("CRASH_WITH") == "raise";
    if (CrashAt == "paint") {
      ReplaceImport("user32.dll", "BeginPaint", reinterpret_cast<void*>(CrashInsteadOfBeginPaint));
    } else {
      SystemWriteFile = reinterpret_cast<TWriteFile>(
          ReplaceImport("kernel32.dll", "WriteFile", reinterpret_cast<void*>(WriteFileOrCrash)));
    }
  }
} CrashOnPurpose;

}  // namespace
