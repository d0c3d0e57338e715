/* A DLL that someone put where a program might look for a system DLL: it stands in for
   one under the system DLL's name, and does nothing. In C, so that it needs no DLL of
   the C++ run-time library. */
#include <windows.h>

__declspec(dllexport) int PlantedLibrary(void) {
  return 1;
}
