// Small crafted inputs that claim far more than they hold, shared by the suites of
// the container reader and of sfp, and the measure of what they cost in memory.
#pragma once

#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "FSSFPack.h"
#include "LittleEndian.h"

namespace hostile {

using Bytes = std::vector<uint8_t>;

// A packed buffer: the claimed size, then count copies of chunk.
inline Bytes PackedBuffer(uint32_t size, const Bytes& chunk, size_t count) {
  Bytes b(4);
  PutLE32(b.data(), size);
  for (size_t i = 0; i < count; ++i) b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

// A marker block (marker 0) of one long run: value, repeated count + 1 times.
inline Bytes LongRunChunk(uint8_t value, uint16_t count) {
  return {7, 0, 0, 0, 0, value, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
}

// The largest size, cut into as many chunks, each only its length field of 0: no
// valid block is that short. 64 KiB of input.
inline Bytes EmptyChunksClaimingTwoGiB() {
  const uint32_t size = 0x7FFFFFFF;
  return PackedBuffer(size, {0, 0}, (size + kPackBlockSize - 1) / kPackBlockSize);
}

// 7,000 chunks of 9 bytes, each a long run that could give a whole block of 65,533
// bytes but gives one byte less: 63 KiB of input that soundly claim 458 MB.
inline Bytes ShortRunsClaimingBlocks() {
  constexpr uint32_t kChunks = 7000;
  return PackedBuffer(kChunks * kPackBlockSize, LongRunChunk(0xAB, kPackBlockSize - 2), kChunks);
}

// The growth of the process's peak resident memory while work runs, in bytes; -1
// where the platform does not measure it.
template <typename Work>
int64_t PeakMemoryGrowth(Work work) {
#ifdef _WIN32
  work();
  return -1;
#else
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  work();
  getrusage(RUSAGE_SELF, &after);
  return (int64_t{after.ru_maxrss} - before.ru_maxrss) * 1024;  // kilobytes on Linux
#endif
}

// What a refused hostile input may cost at most: far below what it claims.
constexpr int64_t kRefusalMemory = 32 << 20;

}  // namespace hostile
