// The destination of UnpackPackedBuffer for callers that keep the unpacked bytes in a
// std::vector. The vector, not the codec, allocates, as resize grows it: each area at
// most twice the one before or the capacity asked for, whichever is more. A damaged buffer
// so still costs a small multiple of the bytes that really unpack; a sound one may end
// with up to twice its size reserved.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSFPack.h"

class TUnpackedBytes : public TUnpackDestination {
 public:
  uint8_t* Grow(int32_t capacity) override {
    FBytes.resize(capacity);
    return FBytes.data();
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<uint8_t> FBytes;
};
