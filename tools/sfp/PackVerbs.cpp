/*
 * Runs the pack and unpack verbs. Each reads its input whole, runs the codec in memory and writes
 * OUT only once the whole result exists, so a failure leaves OUT untouched.
 */
#include "PackVerbs.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "FSSFPack.h"
#include "UnpackedBytes.h"
#include "VerbFiles.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

int RunPack(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& inPath = operands[0];
  std::vector<uint8_t> input;
  if (!ReadInput(inPath, input, err)) return kSfpFailed;
  // Sizes and the packed length are signed 32-bit in the format.
  const int64_t n = static_cast<int64_t>(input.size());
  // The 64-bit bound is checked before any narrowing, so both the int32 cast of n and the buffer
  // that PackBound sizes below stay in range.
  if (PackBound64(n) > kInt32Max) {
    err << "sfp: " << inPath << ": too large to pack (" << n << " bytes)\n";
    return kSfpFailed;
  }
  const int32_t size = static_cast<int32_t>(n);
  std::vector<uint8_t> packed(PackBound(size));
  // The buffer starts at the bound and shrinks to the length PackBuffer reports.
  packed.resize(PackBuffer(input.data(), packed.data(), size));
  return WriteOutput(operands[1], packed.data(), packed.size(), err);
}

int RunUnpack(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& inPath = operands[0];
  std::vector<uint8_t> packed;
  if (!ReadInput(inPath, packed, err)) return kSfpFailed;
  // The chunks must be able to give the size before memory is sized after it.
  TUnpackedBytes output;
  // A negative result means failure, and returning here skips WriteOutput.
  if (UnpackPackedBuffer(packed.data(), static_cast<int64_t>(packed.size()), output) < 0) {
    err << "sfp: " << inPath << ": damaged or truncated packed data\n";
    return kSfpFailed;
  }
  return WriteOutput(operands[1], output.Bytes().data(), output.Bytes().size(), err);
}
