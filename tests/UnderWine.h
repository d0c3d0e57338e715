// Whether a test runs under Wine rather than on Windows: Wine's ntdll.dll exports
// wine_get_version. Checks that only Windows can show skip under Wine, saying why.
#pragma once

#include <windows.h>

inline bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}
