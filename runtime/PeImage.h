// A PE image (PE32 or PE32+) read from a byte area: its headers, its section table and
// the bytes and texts that an address of the image (an RVA) stands for. Portable: no Windows call,
// every field read little-endian (LittleEndian.h); nothing is copied, so the area must
// outlive the image and the sections read from it.
//
// The area holds the image in one of two layouts. A file as it lies on disk
// (TPeLayout::File) keeps each section's bytes at the section's raw offset; an image as
// the loader maps it (TPeLayout::Loaded) keeps every address at its own offset, and the
// area may hold no more than the headers.
//
// Every read is checked against the area. Headers are sound when the DOS header leads to
// the PE signature, the optional header is of PE32 or PE32+ and holds all its fixed
// fields, and the section table lies inside the area; of an image whose headers are not
// sound, every field reads as 0 and the table as empty. Addresses are taken as 64-bit
// numbers, so that no range can wrap around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "LittleEndian.h"

enum class TPeLayout { File, Loaded };

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kPeResourceDirectory = 2;           // the index of its data directory
constexpr uint32_t kPeSectionCode = 0x20;            // IMAGE_SCN_CNT_CODE
constexpr uint32_t kPeSectionReadable = 0x40000000;  // IMAGE_SCN_MEM_READ

// An entry of the data directories: where a table of the image lies.
struct TPeDirectory {
  uint32_t Address = 0;  // an RVA
  uint32_t Size = 0;
};

// A header of the section table, read where it lies in the area.
class TPeSection {
 public:
  static constexpr size_t kSize = 40;  // of a header

  explicit TPeSection(const uint8_t* header) : FHeader(header) {}

  // Up to eight characters, as the table has them.
  std::string_view Name() const {
    size_t length = 0;
    while (length < kNameSize && FHeader[length] != 0) ++length;
    return {reinterpret_cast<const char*>(FHeader), length};
  }
  uint32_t VirtualSize() const { return GetLE32(FHeader + 8); }
  uint32_t Address() const { return GetLE32(FHeader + 12); }  // an RVA
  uint32_t RawSize() const { return GetLE32(FHeader + 16); }
  uint32_t RawOffset() const { return GetLE32(FHeader + 20); }
  uint32_t Characteristics() const { return GetLE32(FHeader + 36); }
  // Where the section ends in the image: a section without a virtual size spans its
  // raw data.
  uint64_t End() const { return uint64_t{Address()} + (VirtualSize() ? VirtualSize() : RawSize()); }
  // The section's header: its kSize bytes in the area.
  const uint8_t* Header() const { return FHeader; }

 private:
  static constexpr size_t kNameSize = 8;
  const uint8_t* FHeader;
};

class TPeImage {
 public:
  TPeImage(const uint8_t* data, size_t size, TPeLayout layout);

  bool Sound() const { return FHeader != 0; }
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

  // Where the PE signature lies (the DOS header's e_lfanew); the file header follows it.
  size_t HeaderOffset() const { return FHeader; }
  // The file header.
  uint16_t Machine() const { return Field16(FHeader + 4); }
  size_t SectionCount() const { return Field16(FHeader + 6); }
  uint32_t PointerToSymbolTable() const { return Field32(FHeader + 12); }
  uint32_t NumberOfSymbols() const { return Field32(FHeader + 16); }
  uint16_t SizeOfOptionalHeader() const { return Field16(FHeader + 20); }
  uint16_t Characteristics() const { return Field16(FHeader + 22); }
  // The optional header, whose fields lie at the same offsets in PE32 and PE32+ up to
  // the sizes of stack and heap.
  uint16_t Magic() const { return Optional16(0); }
  uint16_t MajorOperatingSystemVersion() const { return Optional16(40); }
  uint16_t MinorOperatingSystemVersion() const { return Optional16(42); }
  uint16_t MajorSubsystemVersion() const { return Optional16(48); }
  uint16_t MinorSubsystemVersion() const { return Optional16(50); }
  uint32_t SizeOfImage() const { return Optional32(56); }
  uint16_t Subsystem() const { return Optional16(68); }
  uint16_t DllCharacteristics() const { return Optional16(70); }
  // The data directories that both NumberOfRvaAndSizes (the last fixed field of the
  // optional header) and the optional header's size hold; a directory past them is empty.
  size_t DirectoryCount() const {
    const size_t fixedSize = FixedOptionalSize(Magic());
    const size_t declared = Optional32(fixedSize - 4);
    const size_t held = Sound() ? (SizeOfOptionalHeader() - fixedSize) / kDirectorySize : 0;
    return declared < held ? declared : held;
  }
  TPeDirectory Directory(size_t index) const {
    if (index >= DirectoryCount()) return {};
    const size_t entry = FixedOptionalSize(Magic()) + index * kDirectorySize;
    return {Optional32(entry), Optional32(entry + 4)};
  }

  // The section of that index in the table; index < SectionCount().
  TPeSection Section(size_t index) const {
    return TPeSection(FData + TableOffset() + TPeSection::kSize * index);
  }
  // The first section of the table whose span in the image holds rva.
  std::optional<TPeSection> SectionHolding(uint64_t rva) const {
    const uint8_t* const table = Section(0).Header();
    for (size_t i = 0, count = SectionCount(); i < count; ++i) {
      const TPeSection section(table + i * TPeSection::kSize);
      if (rva >= section.Address() && rva < section.End()) return section;
    }
    return std::nullopt;
  }
  // Whether size bytes at rva lie inside one section as the loader maps it: the section
  // that holds rva is readable, holds all of them, and ends inside SizeOfImage.
  bool LiesInOneSection(uint64_t rva, uint64_t size) const;
  // The size bytes at rva in the area, when they lie inside one section and the area
  // holds them (in a file: inside the section's raw data); null otherwise. Inline, since
  // the linker keeps every function of an object file that a program takes, and the
  // program checks its form resource with LiesInOneSection alone.
  const uint8_t* Bytes(uint64_t rva, uint64_t size) const {
    if (!LiesInOneSection(rva, size)) return nullptr;
    uint64_t offset = rva;
    if (FLayout == TPeLayout::File) {
      // Past its raw data a section is filled with zeros that the file does not hold.
      const TPeSection section = *SectionHolding(rva);
      const uint64_t inSection = rva - section.Address();
      if (inSection > section.RawSize() || size > section.RawSize() - inSection) return nullptr;
      offset = section.RawOffset() + inSection;
    }
    // 64-bit sums: in a 32-bit program they could wrap around as sizes.
    if (offset > FSize || size > FSize - offset) return nullptr;
    return FData + offset;
  }
  // The text at rva up to its zero byte, when both lie where Bytes gives them: inside
  // one section. Its length is at most what the area holds there.
  std::optional<std::string_view> Text(uint64_t rva) const {
    const std::optional<TPeSection> section = SectionHolding(rva);
    if (!section) return std::nullopt;
    const uint64_t inSection = rva - section->Address();
    uint64_t size = section->End() - rva;
    uint64_t offset = rva;
    if (FLayout == TPeLayout::File) {
      if (inSection >= section->RawSize()) return std::nullopt;
      if (size > section->RawSize() - inSection) size = section->RawSize() - inSection;
      offset = section->RawOffset() + inSection;
    }
    if (offset >= FSize) return std::nullopt;
    if (size > FSize - offset) size = FSize - offset;
    const uint8_t* const bytes = Bytes(rva, size);
    const void* const end = bytes ? std::memchr(bytes, 0, size) : nullptr;
    if (!end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes),
                            static_cast<const uint8_t*>(end) - bytes);
  }

 private:
  static constexpr size_t kOptionalHeader = 24;  // its offset from the PE signature
  static constexpr size_t kDirectorySize = 8;

  // The size of the optional header's fields before the directories, which end with
  // NumberOfRvaAndSizes; PE32+ has 8-byte stack and heap sizes. 0 for an unknown magic.
  static size_t FixedOptionalSize(uint16_t magic) {
    return magic == kPe32Magic ? 96 : magic == kPe32PlusMagic ? 112 : 0;
  }
  // The section table follows the optional header; 0 when the headers are not sound.
  size_t TableOffset() const {
    return Sound() ? FHeader + kOptionalHeader + SizeOfOptionalHeader() : 0;
  }
  bool Holds(size_t offset, size_t size) const { return offset <= FSize && size <= FSize - offset; }
  // Fields of the headers, which lie inside the area when they are sound.
  uint16_t Field16(size_t offset) const { return Sound() ? GetLE16(FData + offset) : 0; }
  uint32_t Field32(size_t offset) const { return Sound() ? GetLE32(FData + offset) : 0; }
  uint16_t Optional16(size_t offset) const { return Field16(FHeader + kOptionalHeader + offset); }
  uint32_t Optional32(size_t offset) const { return Field32(FHeader + kOptionalHeader + offset); }

  const uint8_t* FData;
  size_t FSize;
  TPeLayout FLayout;
  // The offset of the PE signature when the headers are sound, else 0: the signature
  // cannot lie where "MZ" does.
  size_t FHeader = 0;
};
