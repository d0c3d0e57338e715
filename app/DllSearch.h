// Where the DLLs that the program and the system code in it load at run time come from:
// the system folder only, never the program's own folder (for a download, the
// Downloads folder) nor the current folder. Call RestrictDllSearch first thing in the
// program, before any window, dialog or control exists.
#pragma once

// The DLLs that the window, the open dialog and the rich edit have the system load by
// name once the program runs, as far as Wine shows them (WINEDEBUG=+loaddll): those
// that Windows 7 keeps in its system folder and does not take from its KnownDLLs
// (which always come from the system folder). Windows 8 and later have
// SetDefaultDllDirectories, so DLLs that only they have need no entry. Each comes before
// those that load it: Wine searches for the imports of an import from the program's
// folder first.
inline constexpr const char* kSystemLibrariesLoadedByName[] = {
    "uxtheme.dll",  "version.dll",  "msimg32.dll", "riched20.dll",
    "msftedit.dll", "compstui.dll", "winspool.drv"};

// Limits the search for DLLs loaded at run time to the system folder: through
// SetDefaultDllDirectories where the system has it (Windows 8 and later, Windows 7 with
// its update KB2533623), else as RestrictDllSearchWithoutDefaultDirectories does.
void RestrictDllSearch();

// What RestrictDllSearch does without SetDefaultDllDirectories: the current folder is
// taken out of the search (SetDllDirectoryA("")), and each of
// kSystemLibrariesLoadedByName is loaded from the system folder (LoadSystemLibrary) and
// stays loaded. A later load by name then
// finds it loaded, and the program's own folder, which the search would still take
// first, is never searched for it. A DLL that the system folder lacks is left out.
void RestrictDllSearchWithoutDefaultDirectories();
