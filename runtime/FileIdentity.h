// What tells two names of one file apart from names of two files: the volume's serial
// number and the file's index on it, whatever the spelling, case, short name or link
// that reaches it. No Windows call: the replacement takes it on every platform.
#pragma once

#include <cstdint>

struct TFileIdentity {
  uint32_t Volume;
  uint32_t IndexHigh, IndexLow;
  bool operator==(const TFileIdentity& other) const {
    return Volume == other.Volume && IndexHigh == other.IndexHigh && IndexLow == other.IndexLow;
  }
  bool operator!=(const TFileIdentity& other) const { return !(*this == other); }
};
