// The floor of the window's start-up: a bare window of the updater's caption and client
// size with one static control, and with BARE_RICH_TEXT also the read-only rich-text
// control that the updater's window holds, of the same library. Built with the updater's
// toolchain, flags and manifest, so that what every such program loads counts as floor;
// bench/window_start.sh starts it beside ServicePack.exe. With BARE_PHASES the rich-text
// window also times its steps as bench/startup_phases.cpp times the updater's, appending
// "PHASE MILLISECONDS" lines to the file that STARTUP_PHASES names. Never run by ctest.
#include <windows.h>

#include <commctrl.h>

#ifdef BARE_PHASES
#include "Phases.h"
#endif

namespace {

constexpr const char* kCaption = "Stelvane 4.0 Service Pack 3";
constexpr const char* kText =
    "Welcome to the Stelvane Service Pack 3. This program will update your Stelvane.exe 4.0 "
    "to version 4.0 SP3.";

// Pixels at 96 per inch, at the window's resolution.
int Scaled(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), 96);
}

#ifdef BARE_PHASES
TPhases Phases;

void EndPhase(const char* phase) {
  Phases.End(phase);
}
#else
void EndPhase(const char*) {}
#endif

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  EndPhase("process-started");
  const INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  EndPhase("common-controls");
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "BareWindow";
  RegisterClassA(&windowClass);
  // The system's resolution, which Wine gives every window.
  const HDC screen = GetDC(nullptr);
  const UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame = {0, 0, Scaled(452, dpi), Scaled(328, dpi)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, "BareWindow", kCaption, style,
                                      (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                      (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                      nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  EndPhase("window-made");
  CreateWindowExA(0, "STATIC", kCaption, WS_CHILD | WS_VISIBLE, Scaled(144, dpi), Scaled(12, dpi),
                  Scaled(203, dpi), Scaled(19, dpi), window, nullptr, instance, nullptr);
  EndPhase("static-made");
#ifdef BARE_RICH_TEXT
  // The updater's control, from the library of the system folder as the updater loads it.
  char library[MAX_PATH];
  const UINT length = GetSystemDirectoryA(library, MAX_PATH - 14);
  if (!length || length >= MAX_PATH - 14) return 1;
  lstrcatA(library, "\\msftedit.dll");
  if (!LoadLibraryA(library)) return 1;
  EndPhase("rich-text-library");
  if (!CreateWindowExA(0, "RICHEDIT50W", kText,
                       WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                       Scaled(144, dpi), Scaled(40, dpi), Scaled(297, dpi), Scaled(229, dpi),
                       window, nullptr, instance, nullptr)) {
    return 1;
  }
  EndPhase("rich-text-made");
#endif
  ShowWindow(window, SW_SHOWNORMAL);
  EndPhase("form-shown");
  UpdateWindow(window);
  EndPhase("first-paint");
  MSG message;
#ifdef BARE_PHASES
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  EndPhase("first-messages");
  if (!Phases.Write()) return 1;
#endif
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
