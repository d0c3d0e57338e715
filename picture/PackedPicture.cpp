#include "PackedPicture.h"

#include <array>
#include <limits>

#include "FSSFPack.h"
#include "LittleEndian.h"
#include "StoredData.h"
#include "Streams.h"

namespace {

constexpr uint8_t kTag[2] = {'R', 'L'};
constexpr size_t kTagSize = sizeof kTag;
constexpr size_t kSizeField = 4;
constexpr size_t kPlanes = 3;

// Byte i of a file of n bytes has the place starts[i % 3] + i / 3 among the planes.
std::array<size_t, kPlanes> PlaneStarts(size_t n) {
  std::array<size_t, kPlanes> starts{};
  // Plane p holds the bytes p, p + 3, ... below n: ceil((n - p) / 3) of them.
  for (size_t p = 1; p < kPlanes; ++p) starts[p] = starts[p - 1] + (n + kPlanes - p) / kPlanes;
  return starts;
}

}  // namespace

bool IsPackedPicture(const uint8_t* data, size_t size) {
  return size >= kTagSize && data[0] == kTag[0] && data[1] == kTag[1];
}

std::vector<uint8_t> PackPicture(const std::vector<uint8_t>& file) {
  const size_t n = file.size();
  const auto starts = PlaneStarts(n);
  std::vector<uint8_t> planes(n);
  for (size_t i = 0; i < n; ++i) planes[starts[i % kPlanes] + i / kPlanes] = file[i];
  std::vector<uint8_t> packed(kTagSize + PackBound(static_cast<int32_t>(n)));
  packed[0] = kTag[0];
  packed[1] = kTag[1];
  const int32_t length =
      PackBuffer(planes.data(), packed.data() + kTagSize, static_cast<int32_t>(n));
  packed.resize(kTagSize + length);
  return packed;
}

std::optional<std::vector<uint8_t>> UnpackPicture(const uint8_t* data, size_t size) {
  if (!IsPackedPicture(data, size) || size - kTagSize < kSizeField) return std::nullopt;
  const uint32_t n = GetLE32(data + kTagSize);
  if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  const uint8_t* chunks = data + kTagSize + kSizeField;
  TMemoryStream planes;
  if (!UnpackChunks(chunks, static_cast<int64_t>(size - kTagSize - kSizeField), n, planes)) {
    return std::nullopt;
  }
  const auto starts = PlaneStarts(n);
  std::vector<uint8_t> file(n);
  for (size_t i = 0; i < n; ++i) file[i] = planes.Memory()[starts[i % kPlanes] + i / kPlanes];
  return file;
}
