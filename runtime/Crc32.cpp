#include "Crc32.h"

#include <array>
#include <memory>

namespace {

// Table k gives what a byte contributes when k more bytes follow it in a group of eight:
// table 0 is the byte-at-a-time table.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Made on the heap when first needed: the program file would carry 8 KiB of static data.
std::unique_ptr<TCrcTables> MakeTables() {
  auto tables = std::make_unique<TCrcTables>();
  auto& t = *tables;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < t.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return tables;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // Eight bytes a step: the form resource's megabytes are checked before the window
  // shows, and a byte a step takes several times as long.
  static const std::unique_ptr<TCrcTables> tables = MakeTables();
  const TCrcTables& t = *tables;
  crc ^= 0xFFFFFFFFu;
  for (; size >= 8; data += 8, size -= 8) {
    const uint32_t low = crc ^ (data[0] | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                                uint32_t{data[3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; --size) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
