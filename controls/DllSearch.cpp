#include "DllSearch.h"

#include <windows.h>

#include <cstring>

void RestrictDllSearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) RestrictDllSearchWithoutDefaultDirectories();
}

void RestrictDllSearchWithoutDefaultDirectories() {
  SetDllDirectoryA("");
  char path[MAX_PATH];
  const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
  for (const char* name : kSystemLibrariesLoadedByName) {
    const size_t length = std::strlen(name);
    if (folder == 0 || folder + 1 + length >= MAX_PATH) return;
    path[folder] = '\\';
    std::memcpy(path + folder + 1, name, length + 1);
    // The altered search path takes the DLL's imports from its own folder first, and
    // never from the program's.
    LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
}
