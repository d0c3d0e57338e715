#include "PackVerbs.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "FSSFPack.h"
#include "LittleEndian.h"
#include "ToolFiles.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr size_t kSizeField = 4;

int64_t BlockCount(int64_t n) {
  return (n + kPackBlockSize - 1) / kPackBlockSize;
}

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::ostream& err) {
  std::string problem;
  if (ReadWholeFile(path, bytes, problem)) return true;
  err << "sfp: cannot read " << path << ": " << problem << '\n';
  return false;
}

int WriteOutput(const std::string& path, const uint8_t* data, size_t size, std::ostream& err) {
  std::string problem;
  if (WriteWholeFile(path, data, size, problem)) return kSfpOk;
  err << "sfp: cannot write " << path << ": " << problem << '\n';
  return kSfpFailed;
}

// Number of chunks in a chunk area, or -1 when a block length runs past its end.
int64_t CountChunks(const uint8_t* chunks, size_t length) {
  int64_t count = 0;
  for (size_t read = 0; read < length; ++count) {
    if (length - read < 2) return -1;
    const size_t blockLength = GetLE16(chunks + read);
    read += 2;
    if (blockLength > length - read) return -1;
    read += blockLength;
  }
  return count;
}

// The unpacked size S of a sound packed buffer, or -1 when its size field or chunk
// layout cannot belong to one: S must be non-negative and the chunks must number
// ceil(S / 65,533), which also bounds the memory that unpacking asks for.
int64_t UnpackedSize(const std::vector<uint8_t>& packed) {
  if (packed.size() < kSizeField || packed.size() - kSizeField > kInt32Max) return -1;
  const uint32_t field = GetLE32(packed.data());
  if (field > kInt32Max) return -1;
  const int64_t chunks = CountChunks(packed.data() + kSizeField, packed.size() - kSizeField);
  return chunks == BlockCount(field) ? int64_t{field} : -1;
}

}  // namespace

int RunPack(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& inPath = operands[0];
  std::vector<uint8_t> input;
  if (!ReadInput(inPath, input, err)) return kSfpFailed;
  // Sizes and the packed length are signed 32-bit in the format.
  const int64_t n = static_cast<int64_t>(input.size());
  if (n + 4 + 4 * BlockCount(n) > kInt32Max) {
    err << "sfp: " << inPath << ": too large to pack (" << n << " bytes)\n";
    return kSfpFailed;
  }
  const int32_t size = static_cast<int32_t>(n);
  std::vector<uint8_t> packed(PackBound(size));
  packed.resize(PackBuffer(input.data(), packed.data(), size));
  return WriteOutput(operands[1], packed.data(), packed.size(), err);
}

int RunUnpack(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& inPath = operands[0];
  std::vector<uint8_t> packed;
  if (!ReadInput(inPath, packed, err)) return kSfpFailed;
  const int64_t size = UnpackedSize(packed);
  bool sound = size >= 0;
  std::vector<uint8_t> output;
  if (sound) {
    output.resize(size);
    sound = UnpackBuffer(packed.data() + kSizeField, output.data(),
                         static_cast<int32_t>(packed.size() - kSizeField),
                         static_cast<int32_t>(size)) == size;
  }
  if (!sound) {
    err << "sfp: " << inPath << ": damaged or truncated packed data\n";
    return kSfpFailed;
  }
  return WriteOutput(operands[1], output.data(), output.size(), err);
}
