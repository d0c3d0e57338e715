// Hexadecimal numbers written out by hand: the printf family would bring its
// floating-point formatting into the shipped executable.
#pragma once

#include <cstdint>
#include <string>

// The last `digits` hexadecimal digits of value, lower case, with leading zeros.
std::string HexDigits(uint32_t value, int digits);

// The same into the `digits` characters at `at`, without the heap: for a moment when the
// heap may be damaged (an access violation).
void PutHexDigits(char* at, uint64_t value, int digits) noexcept;
