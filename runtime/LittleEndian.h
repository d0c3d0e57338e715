// Little-endian integers in byte buffers, the byte order of every format this program
// reads or writes: forms, the stored-data container, packed buffers, bitmaps and PE
// images. The caller makes sure that the bytes lie inside its buffer.
#pragma once

#include <cstdint>

constexpr uint16_t GetLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t GetLE32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t value) {
  PutLE16(p, static_cast<uint16_t>(value));
  PutLE16(p + 2, static_cast<uint16_t>(value >> 16));
}
