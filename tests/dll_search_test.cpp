// Where the DLLs that the window, the open dialog and the rich edit have the system load
// by name (DllSearch.h) come from, when a DLL of each of those names lies beside the
// program, which is also its current folder, as in a Downloads folder. A probe program
// (dllsearch/Probe.cpp) with the planted DLLs runs in a folder of the test's own, limits
// the search as the program does, loads each DLL by name and tells where it came from.
// The fallback for systems without SetDefaultDllDirectories is forced by calling it.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "DllSearch.h"
#include "GuiDriver.h"
#include "KitFiles.h"

namespace {

// The folder part of a path, without its trailing backslash, in lower case.
std::string FolderOf(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\'));
  CharLowerA(folder.data());
  return folder;
}

// The folders that the system's own DLLs are loaded from, in lower case: the system
// folder and, for a 32-bit program on 64-bit Windows, the folder that the system folder
// is redirected to.
bool IsSystemFolder(const std::string& folder) {
  char system[MAX_PATH], wow64[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  const UINT wow64Length = GetSystemWow64DirectoryA(wow64, MAX_PATH);
  for (std::string candidate : {std::string(system, length),
                                std::string(wow64, wow64Length < MAX_PATH ? wow64Length : 0)}) {
    CharLowerA(candidate.data());
    if (!candidate.empty() && candidate == folder) return true;
  }
  return false;
}

// Runs the probe, in the mode given, in a folder of its own that holds a planted DLL
// under each name, and tells for each name where the DLL of that name came from: "the
// system folder", "planted", or the path of any other file ("" when none was loaded).
std::map<std::string, std::string> OriginsWithPlantedLibraries(const std::string& mode) {
  TempFolder folder;
  const std::string probe = folder / "dll_search_probe.exe";
  EXPECT_TRUE(CopyFileA(KitFile("dll_search_probe.exe").c_str(), probe.c_str(), TRUE)) << probe;
  for (const char* name : kSystemLibrariesLoadedByName) {
    EXPECT_TRUE(CopyFileA(KitFile("planted_library.dll").c_str(), (folder / name).c_str(), TRUE))
        << name;
  }
  {
    gui::TProgram program(probe, mode, {folder.path(), "", ""});
    EXPECT_TRUE(program.Started()) << probe;
    EXPECT_EQ(program.WaitForExit(), 0u) << mode;
  }
  std::map<std::string, std::string> origins;
  for (const std::string& line : CrLfLines(ReadAll(folder / "loaded.txt"))) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string path = line.substr(tab + 1);
    origins[line.substr(0, tab)] = IsSystemFolder(FolderOf(path))      ? "the system folder"
                                   : FolderOf(path) == FolderOf(probe) ? "planted"
                                                                       : path;
  }
  EXPECT_EQ(origins.size(), std::size(kSystemLibrariesLoadedByName)) << mode;
  return origins;
}

// Without a restriction each planted DLL is the one taken: each lies where the search
// for its name looks first.
TEST(DllSearch, UnrestrictedTakesEachPlantedLibrary) {
  for (const auto& [name, origin] : OriginsWithPlantedLibraries("none")) {
    EXPECT_EQ(origin, "planted") << name;
  }
}

const char* const kRestrictions[] = {
    "restrict",  // through SetDefaultDllDirectories, which Wine has
    "fallback",  // as on Windows 7 without SetDefaultDllDirectories
};

TEST(DllSearch, RestrictedTakesEachLibraryFromTheSystemFolder) {
  for (const char* mode : kRestrictions) {
    SCOPED_TRACE(mode);
    for (const auto& [name, origin] : OriginsWithPlantedLibraries(mode)) {
      EXPECT_EQ(origin, "the system folder") << name;
    }
  }
}

}  // namespace
