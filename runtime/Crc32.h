// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320), the check value that guards
// the form resource against damage.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const uint8_t* data, size_t size);
