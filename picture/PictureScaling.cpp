/*
 * Scales a picture bilinearly and blends its premultiplied result over a background. Samples works
 * out, once per axis, two neighbouring source indices and a weight for each result column or row.
 * ScalePixels mixes the four neighbours of each result pixel by the products of those weights, and
 * BlendOver turns a result pixel back into an opaque colour.
 */
#include "PictureScaling.h"

#include <algorithm>

namespace {

// Where a pixel of the result samples the picture along one axis: the two neighbours and
// the weight of the second, in 256ths. The centres of the pixels line up, so that the
// picture neither shifts nor loses its border.
struct TSample {
  int First, Second;
  uint32_t Weight;
};

std::vector<TSample> Samples(int size, int newSize) {
  std::vector<TSample> samples(static_cast<size_t>(newSize));
  const int64_t last = static_cast<int64_t>(size - 1) * 256;
  for (int i = 0; i < newSize; ++i) {
    // The centre of result pixel i in 256ths of a source pixel, less half a pixel, clamped to the
    // edges. With size 2 and newSize 3, i = 0 gives -43, clamped to 0; i = 1 gives 128, an even
    // mix of pixels 0 and 1; i = 2 gives 298, pixel 1 with weight 42. At equal sizes it is i *
    // 256, with weight 0.
    const int64_t at =
        std::clamp<int64_t>((2 * int64_t{i} + 1) * size * 256 / (2 * newSize) - 128, 0, last);
    const int first = static_cast<int>(at >> 8);
    samples[i] = {first, std::min(first + 1, size - 1), static_cast<uint32_t>(at & 255)};
  }
  return samples;
}

uint32_t Channel(uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

}  // namespace

std::vector<uint32_t> ScalePixels(const std::vector<uint32_t>& pixels, int width, int height,
                                  int newWidth, int newHeight,
                                  std::optional<uint32_t> transparent) {
  // Dividing the size by width, not multiplying width by height, keeps this check from
  // overflowing.
  if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
      pixels.size() / static_cast<size_t>(width) < static_cast<size_t>(height)) {
    return {};
  }
  const std::vector<TSample> columns = Samples(width, newWidth);
  const std::vector<TSample> rows = Samples(height, newHeight);
  std::vector<uint32_t> result(static_cast<size_t>(newWidth) * newHeight);
  uint32_t* out = result.data();
  for (const TSample& row : rows) {
    for (const TSample& column : columns) {
      // Alpha, red, green, blue, each summed with weights that add up to 65536.
      uint32_t sums[4] = {};
      const struct {
        int X, Y;
        uint32_t Weight;
      } neighbours[] = {
          {column.First, row.First, (256 - column.Weight) * (256 - row.Weight)},
          {column.Second, row.First, column.Weight * (256 - row.Weight)},
          {column.First, row.Second, (256 - column.Weight) * row.Weight},
          {column.Second, row.Second, column.Weight * row.Weight},
      };
      for (const auto& n : neighbours) {
        const uint32_t pixel = pixels[static_cast<size_t>(n.Y) * width + n.X] & 0xFFFFFF;
        // A transparent neighbour adds to neither alpha nor colour, so the colours stay
        // premultiplied by the alpha the other neighbours give.
        if (transparent && pixel == (*transparent & 0xFFFFFF)) continue;
        sums[0] += n.Weight * 255;
        for (int c = 1; c < 4; ++c) sums[c] += n.Weight * Channel(pixel, 24 - 8 * c);
      }
      uint32_t value = 0;
      // Rounds each sum from 65536ths to a byte and packs alpha, red, green and blue from the top
      // byte down.
      for (uint32_t sum : sums) value = value << 8 | (sum + 32768) >> 16;
      *out++ = value;
    }
  }
  return result;
}

uint32_t BlendOver(uint32_t premultiplied, uint32_t background) {
  // The background shows through by what the alpha leaves uncovered, rounded to the nearest 255th.
  // The result has no alpha byte.
  const uint32_t uncovered = 255 - (premultiplied >> 24);
  uint32_t value = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const uint32_t channel =
        Channel(premultiplied, shift) + (Channel(background, shift) * uncovered + 127) / 255;
    value |= channel << shift;
  }
  return value;
}
