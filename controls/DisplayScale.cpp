/*
 * Scales design pixels to a display's resolution, and finds the resolution and the centred place
 * at which a window fits a work area.
 */
#include "DisplayScale.h"

#include <algorithm>
#include <cstdint>

int ScaleToResolution(int value, int pixelsPerInch) {
  // As MulDiv rounds: halves away from zero.
  const int64_t product = int64_t{value} * pixelsPerInch;
  const int64_t half = kDesignPixelsPerInch / 2;
  // Adding half of 96 before the truncating division rounds to nearest: value 2 at 120 gives 240,
  // plus 48 is 288, divided by 96 is 3, where the exact scale is 2.5; for -2 the half is
  // subtracted, giving -3.
  return static_cast<int>((product >= 0 ? product + half : product - half) / kDesignPixelsPerInch);
}

int ScaleFontHeight(int height, int pixelsPerInch) {
  // Integer division truncates towards zero, for negative heights too.
  return height * pixelsPerInch / kDesignPixelsPerInch;
}

TWindowFit FitWindow(TExtent designClient, TExtent frame, TArea workArea,
                     int monitorPixelsPerInch) {
  const int workWidth = workArea.Right - workArea.Left;
  const int workHeight = workArea.Bottom - workArea.Top;
  const auto windowAt = [&](int pixelsPerInch) {
    return TExtent{ScaleToResolution(designClient.Width, pixelsPerInch) + frame.Width,
                   ScaleToResolution(designClient.Height, pixelsPerInch) + frame.Height};
  };
  const int lowest = std::min(monitorPixelsPerInch, kDesignPixelsPerInch);
  int pixelsPerInch = monitorPixelsPerInch;
  TExtent size = windowAt(pixelsPerInch);
  // Steps down one pixel per inch at a time from the monitor's resolution; lowest is the smaller
  // of that and 96, so a monitor at or below 96 is never stepped down.
  while (pixelsPerInch > lowest && (size.Width > workWidth || size.Height > workHeight)) {
    size = windowAt(--pixelsPerInch);
  }
  // Clamping at zero starts a window wider than the work area at its left edge, never left of it.
  const int left = workArea.Left + std::max(0, (workWidth - size.Width) / 2);
  const int top = workArea.Top + std::max(0, (workHeight - size.Height) / 2);
  return {pixelsPerInch, {left, top, left + size.Width, top + size.Height}};
}
