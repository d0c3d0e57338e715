// Fuzzes the reader of pictures packed for a form on arbitrary bytes. Data either
// unpacks or is refused; what unpacks, packed again, unpacks to the same file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PackedPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = UnpackPicture(data, size);
  if (!file) return 0;
  const std::vector<uint8_t> packed = PackPicture(*file);
  if (UnpackPicture(packed.data(), packed.size()) != file) std::abort();
  return 0;
}
