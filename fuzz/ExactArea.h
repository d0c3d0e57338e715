// A destination for UnpackPackedBuffer whose every area is a heap block of exactly the
// capacity asked for, holding the bytes of the area before it, so that AddressSanitizer
// catches any access past the area that the codec asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "FSSFPack.h"

class TExactArea : public TUnpackDestination {
 public:
  uint8_t* Grow(int32_t capacity) override {
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (FCapacity > 0) std::memcpy(grown.get(), FArea.get(), FCapacity);
    FArea = std::move(grown);
    FCapacity = capacity;
    return FArea.get();
  }
  const uint8_t* Area() const { return FArea.get(); }
  int32_t Capacity() const { return FCapacity; }

 private:
  std::unique_ptr<uint8_t[]> FArea;
  int32_t FCapacity = 0;
};
