// Whether a test runs under Wine rather than on Windows. A check that only Windows can
// answer skips under Wine, saying why, and only there: on Windows it always runs.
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
