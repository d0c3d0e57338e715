// Where a test runs: under Wine, or on Windows (which version). Checks that only Windows
// can show skip under Wine, and checks of what an older Windows cannot do skip there;
// each says why.
#pragma once

#include <windows.h>

#include <string>

// Wine's ntdll.dll exports wine_get_version.
inline bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Why a test of this program in the UTF-8 code page that its manifest asks for cannot run
// here: Windows before 10 1903 runs no program in UTF-8. Empty where it runs: Windows 10
// 1903 and later, and Wine, where a program without it is a failure of the test.
inline std::string WhyNoUtf8() {
  return GetACP() == CP_UTF8 || UnderWine()
             ? ""
             : "this Windows, before 10 1903, runs no program in the UTF-8 code page";
}
