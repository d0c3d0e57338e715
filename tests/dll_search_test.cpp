// Where the DLLs that the window, the open dialog and the rich edit have the system load
// by name (DllSearch.h) come from, when a DLL of each of those names lies beside the
// program, which is also its current folder, as in a Downloads folder. A probe program
// (dllsearch/Probe.cpp) with the planted DLLs runs in a folder of the test's own, limits
// the search as the program does, loads each DLL by name and tells where it came from.
// The fallback for systems without SetDefaultDllDirectories is forced by calling it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <map>
#include <set>
#include <string>

#include "DllSearch.h"
#include "GuiDriver.h"
#include "KitFiles.h"
#include "SysUtils.h"
#include "UnderWine.h"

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

// The DLLs that a process has loaded, by the folder each came from (as FolderOf gives
// it) and its name in lower case.
std::multimap<std::string, std::string> LoadedLibraries(DWORD processId) {
  std::multimap<std::string, std::string> libraries;
  const TOwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
  if (!snapshot) return libraries;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot.get(), &module); more;
       more = Module32Next(snapshot.get(), &module)) {
    std::string name = module.szModule;
    CharLowerA(name.data());
    libraries.emplace(FolderOf(module.szExePath), name);
  }
  return libraries;
}

// The DLLs that Windows always loads from the system folder, in lower case.
std::set<std::string> KnownDlls() {
  std::set<std::string> known;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", 0, KEY_READ,
                    &opened) != ERROR_SUCCESS) {
    return known;
  }
  const TOwnedKey key(opened);
  char name[256], value[MAX_PATH];
  DWORD nameSize = sizeof name, valueSize = sizeof value, type = 0;
  for (DWORD i = 0; RegEnumValueA(key.get(), i, name, &nameSize, nullptr, &type,
                                  reinterpret_cast<BYTE*>(value), &valueSize) == ERROR_SUCCESS;
       ++i, nameSize = sizeof name, valueSize = sizeof value) {
    if (type != REG_SZ) continue;
    std::string dll(value, strnlen(value, valueSize));
    CharLowerA(dll.data());
    known.insert(dll);
  }
  return known;
}

// ServicePack.exe started from folder, which is also its current folder, with its open
// dialog up (which loads the most): the DLLs of its process then.
std::multimap<std::string, std::string> LibrariesOfServicePackIn(const std::string& folder) {
  gui::TProgram program(folder + "\\ServicePack.exe", "", {folder, "", ""});
  EXPECT_TRUE(program.Started()) << program.StartError();
  const HWND form = gui::WaitForWindow("Stelvane 4.0 Service Pack 3", nullptr, program.Id());
  EXPECT_TRUE(form);
  if (!form) return {};
  PostMessageA(FindWindowExA(form, nullptr, nullptr, "Install"), BM_CLICK, 0, 0);
  const HWND dialog =
      gui::WaitForWindow("Please open the file: Stelvane.exe", nullptr, program.Id());
  EXPECT_TRUE(dialog) << "no open dialog";
  const std::multimap<std::string, std::string> libraries = LoadedLibraries(program.Id());
  if (dialog) gui::PressButton(dialog, IDCANCEL);
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
  return libraries;
}

// Where the system lacks SetDefaultDllDirectories, ServicePack.exe limits the search
// through the fallback, whose list of DLLs comes from what Wine shows loaded: the DLLs
// that ServicePack.exe itself loads here, with its window and its open dialog up, are
// planted beside it under each name that it took from the system folder and that is not
// a KnownDLL, and none of them is taken.
TEST(DllSearch, ServicePackTakesNoPlantedLibraryWhereTheSystemLacksSetDefaultDllDirectories) {
  if (GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")) {
    GTEST_SKIP() << (UnderWine() ? "Wine" : "this system")
                 << " has SetDefaultDllDirectories: the fallback is ServicePack.exe's way only "
                    "on Windows 7 without its update KB2533623";
  }
  TempFolder folder;
  ASSERT_TRUE(CopyFileA(ServicePackFile().c_str(), (folder / "ServicePack.exe").c_str(), FALSE));
  const std::set<std::string> known = KnownDlls();
  std::set<std::string> planted;
  for (const auto& [from, name] : LibrariesOfServicePackIn(folder.path())) {
    if (IsSystemFolder(from) && !known.count(name)) planted.insert(name);
  }
  ASSERT_FALSE(planted.empty()) << "no DLL loaded from the system folder";
  for (const std::string& name : planted) {
    ASSERT_TRUE(CopyFileA(KitFile("planted_library.dll").c_str(), (folder / name).c_str(), TRUE))
        << name;
  }
  std::string taken;
  for (const auto& [from, name] : LibrariesOfServicePackIn(folder.path())) {
    if (from == FolderOf(folder / "ServicePack.exe") && name != "servicepack.exe") {
      taken += " " + name;
    }
  }
  EXPECT_EQ(taken, "") << "planted DLLs taken: add them to kSystemLibrariesLoadedByName";
}

}  // namespace
