// Where a test runs: under Wine, or on Windows (which version). A check that only Windows
// can answer skips under Wine, saying why, and only there: on Windows it always runs.
// Checks of what an older Windows cannot do skip there, each saying why.
#pragma once

#include <windows.h>

#include <cstdlib>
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

// The code page of the programs whose manifests ask for none: the system's, which its
// registry gives (and the system's option "UTF-8 for worldwide language support" sets to
// 65001); 0 where it cannot be read.
inline UINT SystemCodePage() {
  char value[16] = "";
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP",
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return 0;
  }
  return static_cast<UINT>(std::strtoul(value, nullptr, 10));
}

// Why a test of a program in code page 1252 (as on a Western Windows before 10 1903, where
// no program runs in UTF-8) cannot run here: another system code page. Empty where it runs,
// and under Wine, whose session pins 1252, where a program in another is a failure.
inline std::string WhyNoCodePage1252() {
  if (UnderWine()) return "";
  const UINT codePage = SystemCodePage();
  return codePage == 1252
             ? ""
             : "this Windows runs programs without the UTF-8 code page in code page " +
                   std::to_string(codePage) + ", not in 1252 (that of a Western Windows)";
}
