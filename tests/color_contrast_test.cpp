// When the window leaves the colours of its design for the system's: the contrast ratio of
// WCAG 2 and the decision, for the contrast themes of Windows and the default scheme. The
// ratios are worked out by hand (sRGB channel c of 0 to 255 as linear light:
// ((c / 255 + 0.055) / 1.055) ^ 2.4 above 10; luminance 0.2126 R + 0.7152 G + 0.0722 B)
// and written down as numbers.
#include <gtest/gtest.h>

#include "ColorContrast.h"

namespace {

// The window's designed background: red 224, green 224, blue 208, luminance 0.7371.
constexpr TRgb kDesigned = {224, 224, 208};

TEST(RelativeLuminance, OfBlackWhiteAPrimaryMixAndTheDesignedBackground) {
  const struct {
    const char* what;
    TRgb color;
    double luminance;
  } cases[] = {
      {"black", {0, 0, 0}, 0.0},
      {"white", {255, 255, 255}, 1.0},
      {"yellow: the red and green weights", {255, 255, 0}, 0.9278},
      {"blue: its weight alone", {0, 0, 255}, 0.0722},
      {"the designed background", kDesigned, 0.7371},
      // 10 / 255 / 12.92, below the curve's knee: linear, and the same on every channel.
      {"a near black", {10, 10, 10}, 0.003035},
      {"the grey of Desert's text", {61, 61, 61}, 0.04667},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(RelativeLuminance(c.color), c.luminance, 0.0001) << c.what;
  }
}

// Each theme's text on its own window, in either order.
TEST(ContrastRatio, OfEachThemesTextOnItsWindow) {
  const struct {
    const char* scheme;
    TRgb window, text;
    double ratio;
  } cases[] = {
      {"High Contrast Black", {0, 0, 0}, {255, 255, 255}, 21.0},
      {"High Contrast #1", {0, 0, 0}, {255, 255, 0}, 19.556},
      {"High Contrast White", {255, 255, 255}, {0, 0, 0}, 21.0},
      {"Aquatic", {32, 32, 32}, {255, 255, 255}, 16.293},
      {"Dusk", {45, 50, 54}, {182, 246, 240}, 10.752},
      {"Desert", {255, 250, 239}, {61, 61, 61}, 10.434},
      {"one colour", {224, 224, 208}, {224, 224, 208}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    EXPECT_NEAR(ContrastRatio(c.text, c.window), c.ratio, 0.001);
    EXPECT_NEAR(ContrastRatio(c.window, c.text), c.ratio, 0.001);
  }
}

// The schemes' window-text colours against the designed background, as Wine gives them
// (high contrast never on) and with Windows' high contrast on: the designed colours stay
// only where the text stands at 4.5:1 or more and high contrast is off.
TEST(FollowsSystemColors, ForEachSchemeAndTheDefault) {
  const struct {
    const char* scheme;
    TRgb windowText;
    bool highContrastOn;
    double ratio;  // of the window text to the designed background
    bool follows;
  } cases[] = {
      {"the default, black text", {0, 0, 0}, false, 15.743, false},
      {"High Contrast Black", {255, 255, 255}, false, 1.334, true},
      {"High Contrast #1", {255, 255, 0}, false, 1.242, true},
      {"High Contrast White, high contrast off", {0, 0, 0}, false, 15.743, false},
      {"High Contrast White, high contrast on", {0, 0, 0}, true, 15.743, true},
      {"High Contrast Black, high contrast on", {255, 255, 255}, true, 1.334, true},
      {"Aquatic", {255, 255, 255}, false, 1.334, true},
      {"Dusk", {182, 246, 240}, false, 1.107, true},
      {"Desert", {61, 61, 61}, false, 8.143, false},
      {"Desert, high contrast on", {61, 61, 61}, true, 8.143, true},
      // The greys on either side of 4.5:1.
      {"grey 99, just readable", {99, 99, 99}, false, 4.504, false},
      {"grey 100, just not", {100, 100, 100}, false, 4.436, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    EXPECT_NEAR(ContrastRatio(c.windowText, kDesigned), c.ratio, 0.001);
    EXPECT_EQ(FollowsSystemColors(c.highContrastOn, c.windowText, kDesigned), c.follows);
  }
}

}  // namespace
