/*
 * Limits run-time DLL loading to the system folder: through SetDefaultDllDirectories when kernel32
 * exports it and the call succeeds, else by clearing the DLL directory and loading the listed
 * system libraries in advance.
 */
#include "DllSearch.h"

#include <windows.h>

#include "SysUtils.h"

void RestrictDllSearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = ProcAddress<TSetDefaultDllDirectories>(GetModuleHandleA("kernel32.dll"),
                                                          "SetDefaultDllDirectories");
  if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) RestrictDllSearchWithoutDefaultDirectories();
}

void RestrictDllSearchWithoutDefaultDirectories() {
  SetDllDirectoryA("");
  for (const char* name : kSystemLibrariesLoadedByName) LoadSystemLibrary(name);
}
