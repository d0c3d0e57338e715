// The check value of the form resource: known CRC-32 values, and that any single
// flipped bit changes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Crc32.h"

namespace {

uint32_t CrcOf(const std::string& text) {
  return Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Crc32, KnownValues) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
      {std::string(32, '\xFF'), 0xFF6CAB0Bu},
  };
  for (const auto& c : cases) EXPECT_EQ(CrcOf(c.text), c.crc) << '"' << c.text << '"';
}

// A long input taken piece by piece has the CRC-32 of the whole.
TEST(Crc32, PieceByPieceGivesTheCrcOfTheWhole) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  for (size_t split = 0; split <= text.size(); ++split) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(Crc32(data + split, text.size() - split, Crc32(data, split)), 0x414FA339u) << split;
  }
}

// The CRC-32 bit by bit, as the polynomial defines it.
uint32_t BitwiseCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// Every length and start around the steps of several bytes, on bytes of every value.
TEST(Crc32, EveryLengthAndStartGivesTheBitwiseCrc) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 151 + 7);
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; start + length <= data.size(); ++length) {
      ASSERT_EQ(Crc32(data.data() + start, length), BitwiseCrc(data.data() + start, length))
          << "start " << start << ", length " << length;
    }
  }
}

TEST(Crc32, EverySingleBitFlipIsSeen) {
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint32_t original = Crc32(data.data(), data.size());
  for (size_t i = 0; i < data.size() * 8; ++i) {
    data[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
    EXPECT_NE(Crc32(data.data(), data.size()), original) << "bit " << i;
    data[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
  }
}

}  // namespace
