// UnpackBuffer on arbitrary bytes. The input is laid out like a packed buffer: its
// first four bytes give the destination size (modulo a cap that keeps every run
// cheap), the rest is the chunk area. Both the chunk area (libFuzzer's own copy of
// the input) and the destination are heap blocks of exactly their size, so that
// AddressSanitizer catches any access past them; an empty destination is a null
// pointer. Both code paths of the codec must give the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CodecPath.h"
#include "FSSFPack.h"
#include "LittleEndian.h"

namespace {

constexpr uint32_t kMaxDestSize = 1 << 20;

std::unique_ptr<uint8_t[]> Area(int32_t size) {
  return std::unique_ptr<uint8_t[]>(size > 0 ? new uint8_t[size] : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t destSize = static_cast<int32_t>(GetLE32(data) % (kMaxDestSize + 1));
  const uint8_t* chunks = data + 4;
  const int32_t length = static_cast<int32_t>(size - 4);

  SelectCodecPath(CodecPath::kSse2);
  std::unique_ptr<uint8_t[]> dest = Area(destSize);
  const int32_t written = UnpackBuffer(chunks, dest.get(), length, destSize);
  if (written < -1 || written > destSize) std::abort();

  SelectCodecPath(CodecPath::kPlain);
  std::unique_ptr<uint8_t[]> plain = Area(destSize);
  if (UnpackBuffer(chunks, plain.get(), length, destSize) != written) std::abort();
  if (written > 0 && std::memcmp(plain.get(), dest.get(), written) != 0) std::abort();

  // Data that decodes into fewer bytes must decode the same into exactly that many:
  // the overrun checks may not reject output that fits.
  if (written >= 0 && written < destSize) {
    std::unique_ptr<uint8_t[]> exact = Area(written);
    if (UnpackBuffer(chunks, exact.get(), length, written) != written) std::abort();
    if (written > 0 && std::memcmp(exact.get(), dest.get(), written) != 0) std::abort();
  }
  return 0;
}
