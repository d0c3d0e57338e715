#include "PeImage.h"

namespace {

constexpr uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr size_t kDosHeaderSize = 0x40;
constexpr size_t kNewHeaderOffset = 0x3C;  // e_lfanew
// Offsets from the PE signature in the file header.
constexpr size_t kSectionCount = 6, kSizeOfOptionalHeader = 20;

}  // namespace

TPeImage::TPeImage(const uint8_t* data, size_t size, TPeLayout layout)
    : FData(data), FSize(size), FLayout(layout) {
  // Each check bounds the offsets of the next, so that none of them wraps around.
  if (!Holds(0, kDosHeaderSize) || GetLE16(data) != kDosSignature) return;
  const size_t header = GetLE32(data + kNewHeaderOffset);
  if (!Holds(header, kOptionalHeader + 2) || GetLE32(data + header) != kPeSignature) return;
  const size_t optional = header + kOptionalHeader;
  const size_t fixedSize = FixedOptionalSize(GetLE16(data + optional));
  const size_t optionalSize = GetLE16(data + header + kSizeOfOptionalHeader);
  const size_t sections = GetLE16(data + header + kSectionCount);
  // The section table follows the optional header.
  if (fixedSize != 0 && optionalSize >= fixedSize && Holds(optional, optionalSize) &&
      Holds(optional + optionalSize, sections * TPeSection::kSize)) {
    FHeader = header;
  }
}

bool TPeImage::LiesInOneSection(uint64_t rva, uint64_t size) const {
  const std::optional<TPeSection> section = SectionHolding(rva);
  if (!section) return false;
  const uint64_t end = section->End();
  // A section that is not readable is mapped without access.
  return (section->Characteristics() & kPeSectionReadable) && size <= end - rva &&
         end <= SizeOfImage();
}
