/*
 * HexDigits fills a string with '0' characters and has PutHexDigits write the digits into it from
 * the last position backwards.
 */
#include "HexDigits.h"

std::string HexDigits(uint32_t value, int digits) {
  std::string text(static_cast<size_t>(digits), '0');
  PutHexDigits(text.data(), value, digits);
  return text;
}

void PutHexDigits(char* at, uint64_t value, int digits) noexcept {
  for (int i = digits; i > 0; value >>= 4) at[--i] = "0123456789abcdef"[value & 15];
}
