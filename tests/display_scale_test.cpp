// The arithmetic of the display's scale: the design's edges and font heights at a
// resolution, and the window of the updater's design (a client area of 452 x 328 pixels at
// 96 pixels per inch) fitted to monitors' work areas. The expectations are worked out by
// hand from the scaled sizes.
#include <gtest/gtest.h>

#include <string>

#include "DisplayScale.h"

namespace {

TEST(DisplayScale, EdgesToTheNearestPixelFontHeightsNeverAboveTheExactScale) {
  const struct {
    int value, pixelsPerInch, edge, fontHeight;
  } cases[] = {
      {452, 96, 452, 452},
      {-11, 96, -11, -11},  // the design's own resolution
      {452, 120, 565, 565},
      {328, 144, 492, 492},
      {271, 144, 407, 406},  // 406.5
      {-11, 120, -14, -13},
      {-11, 144, -17, -16},  // -13.75, -16.5
      {-16, 120, -20, -20},
      {-11, 192, -22, -22},
      {13, 144, 20, 19},  // 19.5
      {1, 120, 1, 1},
      {0, 144, 0, 0},
      // Halves away from zero, as MulDiv rounds: -7.5, -4.5, -1.25.
      {-5, 144, -8, -7},
      {-3, 144, -5, -4},
      {-1, 120, -1, -1},
      // Resolutions at which a large design is fitted to a small screen.
      {328, 199, 680, 679},  // 679.9
      {452, 199, 937, 936},  // 936.96
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.pixelsPerInch));
    EXPECT_EQ(ScaleToResolution(c.value, c.pixelsPerInch), c.edge);
    EXPECT_EQ(ScaleFontHeight(c.value, c.pixelsPerInch), c.fontHeight);
  }
}

// A dialog frame of 3 pixels' border and a caption of 26 at 96 pixels per inch, drawn by
// the monitor at its resolution.
TExtent FrameAt(int pixelsPerInch) {
  return {ScaleToResolution(6, pixelsPerInch), ScaleToResolution(29, pixelsPerInch)};
}

TEST(FitWindow, LaidOutAtTheLargestResolutionAtWhichTheWindowFitsTheWorkAreaCentredThere) {
  const TExtent design = {452, 328};
  const struct {
    const char* what;
    TArea workArea;
    int monitor;  // pixels per inch
    int pixelsPerInch;
    TArea window;
  } cases[] = {
      // Where the design fits at the monitor's resolution, it is laid out at that one:
      // 458 x 357 at 96, 687 x 536 at 144, 916 x 714 at 192.
      {"1920 x 1040 at 96", {0, 0, 1920, 1040}, 96, 96, {731, 341, 1189, 698}},
      {"1920 x 1040 at 144", {0, 0, 1920, 1040}, 144, 144, {616, 252, 1303, 788}},
      {"1920 x 1040 at 192", {0, 0, 1920, 1040}, 192, 192, {502, 163, 1418, 877}},
      {"a 4K screen at 480", {0, 0, 3840, 2160}, 480, 480, {775, 187, 3065, 1972}},
      // 1356 x 984 at 288 and 2260 x 1640 at 480 would overflow 1024 x 768. The height
      // decides: at 199, 680 + 87 = 767 fits, at 200, 683 + 87 = 770 does not; at 480 the
      // frame is 145 high, and 328 * 182 / 96 = 621.8 rounds to 622: 767.
      {"1024 x 768 at 288", {0, 0, 1024, 768}, 288, 199, {34, 0, 989, 767}},
      {"1024 x 768 at 480", {0, 0, 1024, 768}, 480, 182, {68, 0, 955, 767}},
      {"1280 x 1024 at 288", {0, 0, 1280, 1024}, 288, 268, {0, 10, 1280, 1013}},
      {"1280 x 1024 at 480", {0, 0, 1280, 1024}, 480, 257, {20, 0, 1260, 1023}},
      // The window of 199 fills the work area exactly; one pixel less and 198 it is.
      {"exactly the window at 199", {0, 0, 955, 767}, 288, 199, {0, 0, 955, 767}},
      {"a pixel narrower", {0, 0, 954, 767}, 288, 198, {2, 1, 952, 765}},
      // A task bar of 40 pixels at the bottom of 1024 x 768, and a wide screen of the same
      // height: the height decides alone.
      {"1024 x 728 at 288", {0, 0, 1024, 728}, 288, 187, {63, 1, 961, 727}},
      {"1366 x 728 at 288", {0, 0, 1366, 728}, 288, 187, {234, 1, 1132, 727}},
      // Monitors that do not start at the screen's origin: a task bar on the left, a
      // monitor left of the main one.
      {"task bar on the left", {62, 0, 1920, 1080}, 144, 144, {647, 272, 1334, 808}},
      {"left of the main monitor", {-1280, 0, 0, 984}, 192, 192, {-1098, 135, -182, 849}},
      // Where not even the design's own resolution fits, it is laid out at that one, and
      // starts at the work area's edge where it overflows, caption on screen.
      {"the window at 96 exactly", {0, 0, 458, 357}, 96, 96, {0, 0, 458, 357}},
      {"a pixel too narrow", {0, 0, 457, 357}, 96, 96, {0, 0, 458, 357}},
      {"400 x 300 at 144", {0, 0, 400, 300}, 144, 96, {0, 0, 461, 372}},
      {"too low only", {0, 0, 800, 300}, 96, 96, {171, 0, 629, 357}},
      {"too small below 96", {0, 0, 320, 240}, 72, 72, {0, 0, 344, 268}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TWindowFit fit = FitWindow(design, FrameAt(c.monitor), c.workArea, c.monitor);
    EXPECT_EQ(fit.PixelsPerInch, c.pixelsPerInch);
    EXPECT_EQ(fit.Window.Left, c.window.Left);
    EXPECT_EQ(fit.Window.Top, c.window.Top);
    EXPECT_EQ(fit.Window.Right, c.window.Right);
    EXPECT_EQ(fit.Window.Bottom, c.window.Bottom);
  }
}

}  // namespace
