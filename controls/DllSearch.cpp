#include "DllSearch.h"

#include <windows.h>

#include <string>

void RestrictDllSearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) RestrictDllSearchWithoutDefaultDirectories();
}

void RestrictDllSearchWithoutDefaultDirectories() {
  SetDllDirectoryA("");
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  for (const char* name : kSystemLibrariesLoadedByName) {
    // The altered search path takes the DLL's imports from its own folder first, and
    // never from the program's.
    LoadLibraryExA((std::string(folder, length) + "\\" + name).c_str(), nullptr,
                   LOAD_WITH_ALTERED_SEARCH_PATH);
  }
}
