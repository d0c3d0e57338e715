// Damage for the tests of readers of outside data: every truncation of a sound input,
// each a copy of exactly that length (so that, natively under the address sanitizer, a
// read past its end is a read outside memory), and every single-bit flip.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// One damaged copy: the input cut to a length, or one bit of it flipped.
struct TDamage {
  enum TKind { Cut, Flip } Kind;
  size_t At;  // the length cut to, or the index of the flipped bit (bit % 8 of byte bit / 8)
};

inline std::ostream& operator<<(std::ostream& os, const TDamage& damage) {
  return os << (damage.Kind == TDamage::Cut ? "cut to " : "bit ") << damage.At;
}

// Calls check(data, damage) for each damaged copy of sound.
template <typename Check>
void SweepDamage(const std::vector<uint8_t>& sound, Check check) {
  for (size_t length = 0; length < sound.size(); ++length) {
    check(std::vector<uint8_t>(sound.begin(), sound.begin() + length),
          TDamage{TDamage::Cut, length});
  }
  std::vector<uint8_t> flipped = sound;
  for (size_t bit = 0; bit < 8 * sound.size(); ++bit) {
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
    check(flipped, TDamage{TDamage::Flip, bit});
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
  }
}
