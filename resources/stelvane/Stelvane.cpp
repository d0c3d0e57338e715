// The stand-in for Stelvane.exe: it says which version it is and ends. The build
// makes it twice, as the new version and as the old one of the demo installation,
// with STELVANE_TEXT set to the version's name.
#include <windows.h>

#ifndef STELVANE_TEXT
#error STELVANE_TEXT must name the version
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, STELVANE_TEXT, "Stelvane", MB_OK | MB_ICONINFORMATION);
  return 0;
}
