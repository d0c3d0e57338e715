// The payload's stand-in: a small program followed by filler up to an exact size.
//
// The filler resembles the rest of a large executable, so that a packer meets what it
// would meet in the real one: regions of machine code (functions made of common x86-64
// instruction forms, and altered copies of the program's own code section), data
// regions (address tables, integer tables, text, short runs) and long runs of zeros
// and of other padding values. It comes from a fixed seed: the same program and size
// always give the same bytes. The program itself stays unchanged at the start, so the
// result still runs as that program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a PE image keeps its code in the file.
struct CodeSection {
  size_t offset;
  size_t size;
};

// Finds the first code section of a PE image, clipped to the file. Throws
// std::runtime_error when the bytes are not a PE image or it has no code in the file.
CodeSection FindCodeSection(const std::vector<uint8_t>& image);

// Gives program followed by filler, size bytes in all. Throws std::runtime_error when
// program is not a PE image with a code section or is larger than size.
std::vector<uint8_t> MakePayload(const std::vector<uint8_t>& program, size_t size);
