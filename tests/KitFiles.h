// The programs and fixtures that the Windows suites read lie beside the suite's own
// program: the build puts them into its test-kit folder under these names
// (tests/kit/CMakeLists.txt), and the kit's zip holds that folder as it is. A suite
// finds them alike in the build and in a kit unzipped anywhere on Windows.
#pragma once

#include <string>

#include "TestFiles.h"

// A file of the kit, named relative to the kit's folder.
inline std::string KitFile(const std::string& name) {
  return ExecutableFolder() + name;
}

// ServicePack.exe as built.
inline std::string ServicePackFile() {
  return KitFile("ServicePack.exe");
}

// ServicePack.exe as Windows before 10 1903 runs it: built without the UTF-8 code page.
inline std::string LegacyCodePageServicePackFile() {
  return KitFile("servicepack_legacy_code_page.exe");
}

// ServicePack.exe that crashes on purpose where CRASH_ON_PURPOSE says (CrashOnPurpose.cpp).
inline std::string CrashingServicePackFile() {
  return KitFile("servicepack_crash.exe");
}

// The new Stelvane.exe that ServicePack.exe carries.
inline std::string CarriedStelvaneFile() {
  return KitFile("fixtures\\Stelvane.exe");
}

// Stelvane.exe 4.0, the old version that the service pack replaces.
inline std::string OldStelvaneFile() {
  return KitFile("fixtures\\Stelvane-4.0.exe");
}

// The stand-in for the new Stelvane.exe as the build fills it: the carried one unless
// the build names a payload of its own.
inline std::string StandinStelvaneFile() {
  return KitFile("fixtures\\Stelvane-stand-in.exe");
}
