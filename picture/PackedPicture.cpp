#include "PackedPicture.h"

#include <array>

#include "FSSFPack.h"
#include "UnpackedBytes.h"

namespace {

constexpr uint8_t kTag[2] = {'R', 'L'};
constexpr size_t kTagSize = sizeof kTag;
constexpr size_t kPlanes = 3;

// Where the bytes of a file of n bytes lie among its planes.
class TPlaneLayout {
 public:
  explicit TPlaneLayout(size_t n) {
    // Plane p holds the bytes p, p + 3, ... below n: ceil((n - p) / 3) of them.
    for (size_t p = 1; p < kPlanes; ++p) FStarts[p] = FStarts[p - 1] + (n + kPlanes - p) / kPlanes;
  }
  // The place of the file's byte i among the planes.
  size_t Place(size_t i) const { return FStarts[i % kPlanes] + i / kPlanes; }

 private:
  std::array<size_t, kPlanes> FStarts{};
};

}  // namespace

bool IsPackedPicture(const uint8_t* data, size_t size) {
  return size >= kTagSize && data[0] == kTag[0] && data[1] == kTag[1];
}

std::vector<uint8_t> PackPicture(const std::vector<uint8_t>& file) {
  const size_t n = file.size();
  const TPlaneLayout layout(n);
  std::vector<uint8_t> planes(n);
  for (size_t i = 0; i < n; ++i) planes[layout.Place(i)] = file[i];
  std::vector<uint8_t> packed(kTagSize + PackBound(static_cast<int32_t>(n)));
  packed[0] = kTag[0];
  packed[1] = kTag[1];
  const int32_t length =
      PackBuffer(planes.data(), packed.data() + kTagSize, static_cast<int32_t>(n));
  packed.resize(kTagSize + length);
  return packed;
}

std::optional<std::vector<uint8_t>> UnpackPicture(const uint8_t* data, size_t size) {
  if (!IsPackedPicture(data, size)) return std::nullopt;
  TUnpackedBytes planes;
  const int32_t n =
      UnpackPackedBuffer(data + kTagSize, static_cast<int64_t>(size - kTagSize), planes);
  if (n < 0) return std::nullopt;
  const TPlaneLayout layout(n);
  std::vector<uint8_t> file(n);
  for (size_t i = 0; i < file.size(); ++i) file[i] = planes.Bytes()[layout.Place(i)];
  return file;
}
