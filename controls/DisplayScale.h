// The arithmetic of showing a design at a display's resolution, free of Windows calls so
// that its tests also run natively under the sanitizers: a form is designed in pixels at
// 96 pixels per inch; at another resolution every position, edge and font height is
// scaled; and where the design so scaled does not fit the monitor's work area, the window
// is laid out at the largest resolution at which it does.
#pragma once

constexpr int kDesignPixelsPerInch = 96;

// A position or edge of the design at pixelsPerInch, to the nearest pixel (halves away
// from zero). Scaling both edges of a box rather than its size keeps neighbours from
// overlapping or drifting apart.
int ScaleToResolution(int value, int pixelsPerInch);

// A font height of the design (negative: the character height) at pixelsPerInch, rounded
// towards zero: never above the exact scale, so that a text never outgrows the box that
// the design gave it.
int ScaleFontHeight(int height, int pixelsPerInch);

struct TExtent {
  int Width, Height;
};

struct TArea {
  int Left, Top, Right, Bottom;
};

// Where a window stands and at which resolution it lays out its design.
struct TWindowFit {
  int PixelsPerInch;
  TArea Window;  // frame included
};

// The window of a design whose client area measures designClient at 96 pixels per inch,
// on a monitor of monitorPixelsPerInch whose work area (the screen without the task bar)
// is workArea, its frame (caption and borders) adding frame to the client area's size as
// the monitor draws it: laid out at the largest whole resolution, up to the monitor's, at
// which the whole window fits the work area (where it fits at the monitor's, the design at
// the monitor's resolution), and centred in the work area.
//
// The design is never shown smaller than at 96 pixels per inch (nor above the monitor's
// resolution, where that is lower), where its fonts would fall below the sizes that it was
// drawn for: a work area too small for even that (below some 460 x 360 pixels, smaller
// than any screen that Windows supports) gets the window at that resolution with its top
// left corner at the work area's, caption on screen, and the keyboard still reaches every
// button. Along an axis where the window is larger than the work area it starts at the
// work area's edge, never above or left of it.
TWindowFit FitWindow(TExtent designClient, TExtent frame, TArea workArea, int monitorPixelsPerInch);
