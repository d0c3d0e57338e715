// Pictures packed for a form: packed and unpacked back to the same bytes whatever their
// length, a picture of one-coloured areas packed to a fraction of its file, and damaged
// packed data refused without reading or writing outside its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LittleEndian.h"
#include "PackedPicture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes that repeat a pixel of three different bytes, with a few literals between.
Bytes Pixels(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = i % 997 == 5 ? 0x5A : "\x80\x00\x20"[i % 3];
  return bytes;
}

TEST(PackedPicture, UnpacksToTheSameBytesWhateverTheLength) {
  // Lengths around the three planes, and across a block of the codec.
  for (const size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 65533, 65534, 3 * 65533 + 2, 500000}) {
    const Bytes file = Pixels(n);
    const Bytes packed = PackPicture(file);
    ASSERT_TRUE(IsPackedPicture(packed.data(), packed.size())) << n;
    EXPECT_EQ(UnpackPicture(packed.data(), packed.size()), file) << n;
  }
}

TEST(PackedPicture, AreasOfOneColourPackToAFractionOfTheFile) {
  // A 24-bit picture of one colour whose three bytes differ: the codec alone sees no run.
  const Bytes file = Pixels(120 * 256 * 3);
  EXPECT_LT(PackPicture(file).size(), file.size() / 20);
}

TEST(PackedPicture, APictureFileIsNoPackedPicture) {
  const Bytes bmp = {'B', 'M', 0, 0};
  EXPECT_FALSE(IsPackedPicture(bmp.data(), bmp.size()));
  EXPECT_FALSE(UnpackPicture(bmp.data(), bmp.size()));
  EXPECT_FALSE(IsPackedPicture(bmp.data(), 1));
}

TEST(PackedPicture, DamagedDataIsRefused) {
  const Bytes good = PackPicture(Pixels(70000));
  const auto patched = [&](size_t at, uint32_t size) {
    Bytes b = good;
    PutLE32(b.data() + at, size);
    return b;
  };
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"only the tag", {'R', 'L'}},
      {"size field cut", {'R', 'L', 1, 0, 0}},
      {"no chunks for the size", {'R', 'L', 1, 0, 0, 0}},
      {"size one less", patched(2, 69999)},
      {"size one more", patched(2, 70001)},
      {"size beyond the signed 32-bit limit", patched(2, 0x80000000u)},
      {"2 GiB claimed", patched(2, 0x7FFFFFFFu)},
      {"last byte missing", Bytes(good.begin(), good.end() - 1)},
      {"a byte too many",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
      {"first chunk's length too long", patched(6, 0xFFFF)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(UnpackPicture(c.data.data(), c.data.size())) << c.what;
  }
}

}  // namespace
