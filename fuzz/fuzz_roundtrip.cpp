// PackBuffer then its inverse, UnpackPackedBuffer, must give back the input. So that
// short inputs also reach past block boundaries, the input is repeated cyclically to its
// length plus 512 bytes per unit of its first byte (up to about 128 KiB more). The packed
// data go to a heap block of exactly PackBound, the unpacked data to heap blocks of
// exactly the capacities that the codec asks for (TExactArea), so that AddressSanitizer
// catches any write past the promised sizes. The codec's plain path must pack byte for
// byte as its SSE2 path, and each must unpack what the other packed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "CodecPath.h"
#include "ExactArea.h"
#include "FSSFPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const int32_t n = static_cast<int32_t>(size + 512 * size_t{data[0]});
  std::unique_ptr<uint8_t[]> input(new uint8_t[n]);
  for (int32_t i = 0; i < n; ++i) input[i] = data[i % size];

  const int32_t bound = PackBound(n);
  SelectCodecPath(CodecPath::kSse2);
  std::unique_ptr<uint8_t[]> packed(new uint8_t[bound]);
  const int32_t packedLength = PackBuffer(input.get(), packed.get(), n);
  if (packedLength < 4 || packedLength > bound) std::abort();
  const uint32_t stated =
      packed[0] | uint32_t{packed[1]} << 8 | uint32_t{packed[2]} << 16 | uint32_t{packed[3]} << 24;
  if (stated != static_cast<uint32_t>(n)) std::abort();

  SelectCodecPath(CodecPath::kPlain);
  std::unique_ptr<uint8_t[]> plain(new uint8_t[bound]);
  if (PackBuffer(input.get(), plain.get(), n) != packedLength) std::abort();
  if (std::memcmp(plain.get(), packed.get(), packedLength) != 0) std::abort();

  for (CodecPath path : {CodecPath::kPlain, CodecPath::kSse2}) {
    SelectCodecPath(path);
    TExactArea output;
    if (UnpackPackedBuffer(packed.get(), packedLength, output) != n) std::abort();
    if (std::memcmp(output.Area(), input.get(), n) != 0) std::abort();
  }
  return 0;
}
