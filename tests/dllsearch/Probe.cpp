// Limits the search for DLLs as its argument says, then loads each of
// kSystemLibrariesLoadedByName by name, as the system code in the program does, and
// writes a line "NAME<TAB>PATH" for each into loaded.txt in its current folder: the
// file that the DLL of that name was loaded from, or nothing when none was.
//   dll_search_probe none|restrict|fallback
#include <windows.h>

#include <cstring>
#include <string>

#include "DllSearch.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!std::strcmp(argv[1], "restrict")) {
    RestrictDllSearch();
  } else if (!std::strcmp(argv[1], "fallback")) {
    RestrictDllSearchWithoutDefaultDirectories();
  } else if (std::strcmp(argv[1], "none")) {
    return 2;
  }
  std::string lines;
  for (const char* name : kSystemLibrariesLoadedByName) {
    char path[MAX_PATH] = "";
    if (const HMODULE library = LoadLibraryA(name)) GetModuleFileNameA(library, path, MAX_PATH);
    lines += std::string(name) + "\t" + path + "\r\n";
  }
  const HANDLE file = CreateFileA("loaded.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok =
      file != INVALID_HANDLE_VALUE &&
      WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
      written == lines.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return ok ? 0 : 1;
}
