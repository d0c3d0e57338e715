// The data entry of a resource in the bytes of an executable (PE32 or PE32+), found by
// walking its resource directory, for tests that damage the entry. Every read is
// checked against the file; std::runtime_error when the file has no such resource.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "LittleEndian.h"

struct TResourceEntry {
  size_t EntryOffset;   // of the IMAGE_RESOURCE_DATA_ENTRY in the file
  size_t DataOffset;    // of the resource's bytes in the file
  uint32_t Address;     // the entry's OffsetToData: the address of the bytes in the image
  uint32_t Size;        // the entry's Size
  uint32_t SectionEnd;  // where the section that holds the bytes ends in the image
  uint32_t ImageSize;   // SizeOfImage
};

class TPeImageReader {
 public:
  explicit TPeImageReader(const std::vector<uint8_t>& file) : FFile(file) {
    if (Le16(0) != 0x5A4D) Fail("no DOS header");
    FHeaders = Le32(0x3C);
    if (Le32(FHeaders) != 0x00004550) Fail("no PE header");
    FSections = Le16(FHeaders + 6);
    const size_t optional = FHeaders + 24;
    const uint16_t magic = Le16(optional);
    if (magic != 0x10B && magic != 0x20B) Fail("an unknown optional header");
    FImageSize = Le32(optional + 56);
    // The data directories follow the fields, which are 16 bytes longer in PE32+.
    const size_t directories = optional + (magic == 0x20B ? 112 : 96);
    FResources = Le32(directories + 2 * 8);  // IMAGE_DIRECTORY_ENTRY_RESOURCE
    FTable = optional + Le16(FHeaders + 20);
  }

  // The data entry of the resource of that type and name (in capitals), first language.
  TResourceEntry Find(uint16_t type, const std::string& name) const {
    const size_t base = Offset(FResources);
    const size_t names = Child(base, base, [&](uint32_t id) { return id == type; });
    const size_t languages = Child(base, names, [&](uint32_t id) {
      return (id & 0x80000000) && NameAt(base + (id & 0x7FFFFFFF)) == name;
    });
    const size_t entry = Child(
        base, languages, [](uint32_t) { return true; }, false);
    TResourceEntry found = {};
    found.EntryOffset = entry;
    found.Address = Le32(entry);
    found.Size = Le32(entry + 4);
    found.DataOffset = Offset(found.Address);
    found.SectionEnd = SectionEndOf(found.Address);
    found.ImageSize = FImageSize;
    return found;
  }

 private:
  [[noreturn]] static void Fail(const std::string& what) {
    throw std::runtime_error("Not an executable with resources: " + what);
  }
  const uint8_t* At(size_t offset, size_t size) const {
    if (offset > FFile.size() || size > FFile.size() - offset) Fail("a read past the end");
    return FFile.data() + offset;
  }
  uint16_t Le16(size_t offset) const { return GetLE16(At(offset, 2)); }
  uint32_t Le32(size_t offset) const { return GetLE32(At(offset, 4)); }

  // The section header that holds the address, as its offset in the file.
  size_t SectionOf(uint32_t address) const {
    for (size_t i = 0; i < FSections; ++i) {
      const size_t section = FTable + i * 40;
      const uint32_t start = Le32(section + 12);
      const uint32_t size = std::max(Le32(section + 8), Le32(section + 16));
      if (address >= start && address - start < size) return section;
    }
    Fail("an address in no section");
  }
  size_t Offset(uint32_t address) const {
    const size_t section = SectionOf(address);
    return Le32(section + 20) + (address - Le32(section + 12));
  }
  uint32_t SectionEndOf(uint32_t address) const {
    const size_t section = SectionOf(address);
    return Le32(section + 12) + Le32(section + 8);
  }

  // The entry of the directory at offset whose name or id matches: its subdirectory, or
  // its data entry when directory is false.
  template <class Matches>
  size_t Child(size_t base, size_t offset, Matches matches, bool directory = true) const {
    const size_t count = Le16(offset + 12) + Le16(offset + 14);
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = offset + 16 + i * 8;
      if (!matches(Le32(entry))) continue;
      const uint32_t target = Le32(entry + 4);
      if (((target & 0x80000000) != 0) != directory) Fail("a directory of the wrong depth");
      return base + (target & 0x7FFFFFFF);
    }
    Fail("no such resource");
  }
  // A directory string: its length in characters, then UTF-16; ASCII names only.
  std::string NameAt(size_t offset) const {
    std::string name(Le16(offset), '\0');
    for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>(Le16(offset + 2 + 2 * i));
    return name;
  }

  const std::vector<uint8_t>& FFile;
  size_t FHeaders = 0, FSections = 0, FTable = 0;
  uint32_t FImageSize = 0, FResources = 0;
};
