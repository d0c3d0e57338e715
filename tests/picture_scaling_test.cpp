// Pictures drawn at another size: at their own size every pixel as it was; enlarged,
// smooth ramps between neighbours instead of steps; a transparent colour that leaves no
// colour behind; and blending over a background. The expectations are worked out by
// hand from the pixels' centres.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "PictureScaling.h"

namespace {

using Pixels = std::vector<uint32_t>;

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000;

TEST(ScalePixels, AtItsOwnSizeEveryPixelIsThePicturesOpaqueOrTransparent) {
  const Pixels picture = {0x123456, kWhite, 0xABCDEF, kBlack, kRed, kWhite};
  EXPECT_EQ(ScalePixels(picture, 3, 2, 3, 2),
            Pixels({0xFF123456, 0xFFFFFFFF, 0xFFABCDEF, 0xFF000000, 0xFFFF0000, 0xFFFFFFFF}));
  EXPECT_EQ(ScalePixels(picture, 3, 2, 3, 2, kWhite),
            Pixels({0xFF123456, 0, 0xFFABCDEF, 0xFF000000, 0xFFFF0000, 0}));
}

TEST(ScalePixels, EnlargedAnEdgeBecomesARampBetweenItsColours) {
  const struct {
    const char* what;
    Pixels picture;
    int width, height, newWidth, newHeight;
    Pixels expected;
  } cases[] = {
      // Centres of the new pixels at 0.25, 0.75, 1.25, 1.75 old pixels: the outer ones
      // clamp to the border, the inner ones mix a quarter and three quarters.
      {"black to white, twice as wide",
       {kBlack, kWhite},
       2,
       1,
       4,
       1,
       {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}},
      {"the same downwards",
       {kBlack, kWhite},
       1,
       2,
       1,
       4,
       {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}},
      // Half as large again: centres at 1/3 and 1 of the old pixels, 1/3 - 1/2 < 0 clamps.
      {"black to white, 1.5 times",
       {kBlack, kWhite},
       2,
       1,
       3,
       1,
       {0xFF000000, 0xFF808080, 0xFFFFFFFF}},
      // Halved: each new pixel mixes two old ones equally.
      {"halved", {kBlack, kWhite, kRed, kBlack}, 4, 1, 2, 1, {0xFF808080, 0xFF800000}},
      {"one colour stays one colour", Pixels(4, 0x336699), 2, 2, 5, 3, Pixels(15, 0xFF336699)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScalePixels(c.picture, c.width, c.height, c.newWidth, c.newHeight), c.expected);
  }
}

TEST(ScalePixels, TransparentPixelsLendNoColourToTheirNeighbours) {
  // White stands for transparency: the ramp fades red out, never into white.
  EXPECT_EQ(ScalePixels({kWhite, kRed}, 2, 1, 4, 1, kWhite),
            Pixels({0x00000000, 0x40400000, 0xBFBF0000, 0xFFFF0000}));
  // Every colour of a premultiplied pixel is at most its alpha.
  const Pixels glyph = {kWhite, kRed, 0x00FF00, kWhite, 0x0000FF, kWhite, kBlack, 0x808080, kWhite};
  for (const uint32_t pixel : ScalePixels(glyph, 3, 3, 7, 7, kWhite)) {
    const uint32_t alpha = pixel >> 24;
    EXPECT_LE((pixel >> 16) & 0xFF, alpha);
    EXPECT_LE((pixel >> 8) & 0xFF, alpha);
    EXPECT_LE(pixel & 0xFF, alpha);
  }
}

TEST(ScalePixels, NothingToScaleGivesNoPixels) {
  const Pixels two = {kBlack, kWhite};
  EXPECT_TRUE(ScalePixels(two, 2, 1, 0, 1).empty());
  EXPECT_TRUE(ScalePixels(two, 2, 1, 4, -1).empty());
  EXPECT_TRUE(ScalePixels(two, 0, 1, 4, 1).empty());
  EXPECT_TRUE(ScalePixels(two, 2, 2, 4, 4).empty()) << "fewer pixels than the size says";
  EXPECT_TRUE(ScalePixels({}, 1, 1, 2, 2).empty());
}

TEST(BlendOver, ThePixelCoversTheBackgroundAsMuchAsItsAlphaSays) {
  const struct {
    uint32_t pixel, background, expected;
  } cases[] = {
      {0xFF123456, 0xABCDEF, 0x123456},  // opaque
      {0x00000000, 0xABCDEF, 0xABCDEF},  // transparent
      {0x80800000, 0x0000FF, 0x80007F},  // half red over blue
      {0x40400000, 0xFFFFFF, 0xFFBFBF},  // a quarter red over white
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlendOver(c.pixel, c.background), c.expected) << std::hex << c.pixel;
  }
}

}  // namespace
