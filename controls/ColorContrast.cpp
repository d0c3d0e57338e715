#include "ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {

// An sRGB channel of 0 to 255 as linear light of 0 to 1.
double Linear(uint8_t channel) {
  const double value = channel / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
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
