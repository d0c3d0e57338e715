// Where a test runs: under Wine, or on Windows (which version). A check that only Windows
// can answer skips under Wine, saying why, and only there: on Windows it always runs.
// Checks of what an older Windows cannot do skip there, each saying why.
#pragma once

#include <windows.h>

#include <string>

// Wine's ntdll says its version; Windows' has no such export.
inline bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The version of Wine ("8.0"); empty on Windows.
inline std::string WineVersion() {
  using TWineGetVersion = const char*(CDECL*)();
  const auto version = reinterpret_cast<TWineGetVersion>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
  return version ? version() : "";
}

// Why a test of this program in the UTF-8 code page that its manifest asks for cannot run
// here: Windows before 10 1903 runs no program in UTF-8. Empty where it runs: Windows 10
// 1903 and later, and Wine, where a program without it is a failure of the test.
inline std::string WhyNoUtf8() {
  return GetACP() == CP_UTF8 || UnderWine()
             ? ""
             : "this Windows, before 10 1903, runs no program in the UTF-8 code page";
}
