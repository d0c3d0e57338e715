#include "ColorContrast.h"

#include <algorithm>

namespace {

// The fifth root of a number of 0 to 1, by Newton's steps down from 1 until they stop
// falling, rather than by the C library's pow, whose code would take kilobytes of the
// program's size for one exponent.
double FifthRoot(double value) {
  double root = 1;
  for (;;) {
    const double square = root * root;
    const double next = (4 * root + value / (square * square)) / 5;
    if (!(next < root)) return root;
    root = next;
  }
}

// An sRGB channel of 0 to 255 as linear light of 0 to 1: above the knee, the gamma
// curve's base to the power 2.4, its square times the fifth root of its square.
double Linear(uint8_t channel) {
  const double value = channel / 255.0;
  if (value <= 0.04045) return value / 12.92;
  const double square = ((value + 0.055) / 1.055) * ((value + 0.055) / 1.055);
  return square * FifthRoot(square);
}

}  // namespace

double RelativeLuminance(TRgb color) {
  return 0.2126 * Linear(color.Red) + 0.7152 * Linear(color.Green) + 0.0722 * Linear(color.Blue);
}

double ContrastRatio(TRgb a, TRgb b) {
  const double first = RelativeLuminance(a), second = RelativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

bool FollowsSystemColors(bool highContrastOn, TRgb windowText, TRgb designedBackground) {
  return highContrastOn || ContrastRatio(windowText, designedBackground) < kReadableContrast;
}
