// UnpackPackedBuffer on arbitrary bytes taken as a packed buffer (the unpacked size, then
// the chunks). The destination checks every capacity that the codec asks for: larger
// than the one before, within the size field, at most twice the one before or one block
// more; it refuses areas beyond a cap that keeps every run cheap. Each area is a heap
// block of exactly its capacity (TExactArea). What unpacks gives exactly its size field,
// in an area of exactly that size, from a sound layout, and the same bytes as UnpackBuffer
// into a destination of that size; both code paths of the codec agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CodecPath.h"
#include "ExactArea.h"
#include "FSSFPack.h"
#include "LittleEndian.h"

namespace {

constexpr int32_t kMaxArea = 1 << 22;

class TCheckedArea : public TExactArea {
 public:
  explicit TCheckedArea(int64_t claimed) : FClaimed(claimed) {}
  uint8_t* Grow(int32_t capacity) override {
    const int64_t before = Capacity();
    const int64_t most = before > kPackBlockSize ? 2 * before : before + kPackBlockSize;
    if (capacity <= before || capacity > FClaimed || capacity > most) std::abort();
    return capacity > kMaxArea ? nullptr : TExactArea::Grow(capacity);
  }

 private:
  int64_t FClaimed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t length = static_cast<int64_t>(size);
  const int64_t claimed = size >= 4 ? GetLE32(data) : -1;

  SelectCodecPath(CodecPath::kSse2);
  TCheckedArea unpacked(claimed);
  const int32_t result = UnpackPackedBuffer(data, length, unpacked);

  SelectCodecPath(CodecPath::kPlain);
  TCheckedArea plain(claimed);
  if (UnpackPackedBuffer(data, length, plain) != result) std::abort();
  if (result < 0) return 0;

  if (result != claimed || unpacked.Capacity() != result || plain.Capacity() != result ||
      !IsSoundPackedLayout(data + 4, length - 4, result)) {
    std::abort();
  }
  std::unique_ptr<uint8_t[]> exact(result > 0 ? new uint8_t[result] : nullptr);
  if (UnpackBuffer(data + 4, exact.get(), static_cast<int32_t>(length - 4), result) != result) {
    std::abort();
  }
  if (result > 0 && (std::memcmp(exact.get(), unpacked.Area(), result) != 0 ||
                     std::memcmp(plain.Area(), unpacked.Area(), result) != 0)) {
    std::abort();
  }
  return 0;
}
