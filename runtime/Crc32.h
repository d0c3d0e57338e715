// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320), the check value that guards
// the form resource against damage.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of data; of data after the bytes whose CRC-32 is crc when one is given, so
// that a long input can be taken piece by piece.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
