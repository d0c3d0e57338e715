// Damage for the tests of readers of outside data: every truncation of a sound input,
// each a copy of exactly that length (so that, natively under the address sanitizer, a
// read past its end is a read outside memory), and every single-bit flip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Calls check(data, what) for each damaged copy of sound; what names the damage.
template <typename Check>
void SweepDamage(const std::vector<uint8_t>& sound, Check check) {
  for (size_t length = 0; length < sound.size(); ++length) {
    check(std::vector<uint8_t>(sound.begin(), sound.begin() + length),
          "cut to " + std::to_string(length));
  }
  std::vector<uint8_t> flipped = sound;
  for (size_t bit = 0; bit < 8 * sound.size(); ++bit) {
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
    check(flipped, "bit " + std::to_string(bit));
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
  }
}
