// A picture file packed for a form: "RL", then the run-length codec's packed buffer
// (32-bit unpacked size, then the chunks) of the file with its bytes dealt into three
// planes: bytes 0, 3, 6, ... first, then 1, 4, 7, ..., then 2, 5, 8, ... In a picture of
// 24 bits per pixel each plane then holds one colour component, so that an area of one
// colour becomes a run of one byte value in each plane, which the codec packs; the
// codec alone would see the three bytes of a pixel as literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Whether data begins as a packed picture does. A picture file itself begins "BM".
bool IsPackedPicture(const uint8_t* data, size_t size);

// Packs a picture file of at most the codec's signed 32-bit limit.
std::vector<uint8_t> PackPicture(const std::vector<uint8_t>& file);

// The picture file that data packs, or nothing when data is no packed picture or is
// damaged. Memory: what UnpackPackedBuffer asks for, at most three times the bytes
// really unpacked plus two blocks, whatever the size field claims, and then the file.
std::optional<std::vector<uint8_t>> UnpackPicture(const uint8_t* data, size_t size);
