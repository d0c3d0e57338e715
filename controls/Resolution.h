// The resolution at which a window shows its form. A form is designed in pixels at 96
// pixels per inch; a window on a display of another resolution (120, 144, 192 at 125,
// 150, 200 % scale) shows the same layout with every position, edge and font height
// scaled, so that it looks as designed, only sharper than a stretched bitmap.
#pragma once

#include <windows.h>

constexpr int kDesignPixelsPerInch = USER_DEFAULT_SCREEN_DPI;

// A position or edge of the design at pixelsPerInch, to the nearest pixel. Scaling both
// edges of a box rather than its size keeps neighbours from overlapping or drifting apart.
int ScaleToResolution(int value, int pixelsPerInch);

// A font height of the design (negative: the character height) at pixelsPerInch, rounded
// towards zero: never above the exact scale, so that a text never outgrows the box that
// the design gave it.
int ScaleFontHeight(int height, int pixelsPerInch);

// The resolution of a window: its monitor's where Windows scales each monitor on its
// own (GetDpiForWindow, Windows 10 1607 and later), else the screen's.
int PixelsPerInchOf(HWND window);

// The size of a window whose client area has that size at pixelsPerInch, with the frame
// of its styles drawn at that resolution.
SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, int pixelsPerInch);
