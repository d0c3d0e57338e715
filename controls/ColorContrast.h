// Whether a window shows the colours of its design or the system's, so that its texts
// stay readable in every contrast theme: the contrast ratio of WCAG 2, from the relative
// luminance of sRGB colours. No Windows call, so that its tests also run natively.
#pragma once

#include <cstdint>

struct TRgb {
  uint8_t Red, Green, Blue;
};

// The relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(TRgb color);

// (the lighter's luminance + 0.05) / (the darker's + 0.05): 1 for two equal colours, 21
// for black and white, whichever is given first.
double ContrastRatio(TRgb a, TRgb b);

// The least contrast ratio of a text to its background that WCAG 2 calls readable (AA).
constexpr double kReadableContrast = 4.5;

// Whether a window takes the system's colours: when Windows reports high contrast on, or
// when the system's window-text colour stands under kReadableContrast against the
// background that the design gives the window.
bool FollowsSystemColors(bool highContrastOn, TRgb windowText, TRgb designedBackground);
