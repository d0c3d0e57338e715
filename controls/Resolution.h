// The resolution at which a window shows its form. A form is designed in pixels at 96
// pixels per inch; a window on a display of another resolution (120, 144, 192 at 125,
// 150, 200 % scale) shows the same layout with every position, edge and font height
// scaled (DisplayScale.h), so that it looks as designed, only sharper than a stretched
// bitmap.
#pragma once

#include <windows.h>

#include "DisplayScale.h"

// The resolution of a window: its monitor's where Windows scales each monitor on its
// own (GetDpiForWindow, Windows 10 1607 and later), else the screen's.
int PixelsPerInchOf(HWND window);

// The size of a window whose client area has that size at pixelsPerInch, with the frame
// of its styles drawn at that resolution.
SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, int pixelsPerInch);

// What a window's frame adds to its client area, as it is drawn now.
TExtent FrameOf(HWND window);

// The work area of the monitor nearest to rect: its screen without the task bar and the
// other bars docked to it.
TArea WorkAreaNearest(const RECT& rect);

// Called on WM_NCCREATE of a top-level window. Under per-monitor awareness of version 1
// (Windows 10 1607), Windows draws the frame and caption of a window at the monitor's
// resolution only when the window asks for it then (EnableNonClientDpiScaling, where
// user32 has it); later versions, and the system's scale, draw them so anyway.
void ScaleFrameWithMonitor(HWND window);

// The EnableNonClientDpiScaling that ScaleFrameWithMonitor calls: user32's, looked up at
// run time, or another that a test gives (nullptr: as where user32 lacks it). Returns the
// one before.
using TEnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
TEnableNonClientDpiScaling SetEnableNonClientDpiScaling(TEnableNonClientDpiScaling function);
