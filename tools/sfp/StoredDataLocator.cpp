#include "StoredDataLocator.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "Crc32.h"
#include "Filer.h"
#include "LittleEndian.h"

namespace {

constexpr char kFormSignature[4] = {'S', 'F', 'R', 'M'};
constexpr char kExecutableSignature[2] = {'M', 'Z'};
constexpr std::string_view kStorageClass = "TFileStorage";
constexpr std::string_view kStoredDataProperty = "StoredData";
constexpr size_t kCrcSize = 4;
constexpr uint32_t kRcData = 10;  // the resource type RT_RCDATA
constexpr const char* kBadHeaders = "the executable's headers are damaged";
constexpr const char* kBadResources = "the executable's resources are damaged";
constexpr const char* kNoResources = "the executable holds no resources";

// Raised inside the walkers and turned into the problem text at the top.
struct Damage {
  std::string what;
};

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

// Little-endian fields at offsets of a byte range; a field that does not lie wholly
// inside it is damage.
class ByteRange {
 public:
  ByteRange(const uint8_t* data, size_t size, const char* damage)
      : FData(data), FSize(size), FDamage(damage) {}

  const uint8_t* At(uint64_t offset, uint64_t length) const {
    if (offset > FSize || length > FSize - offset) throw Damage{FDamage};
    return FData + offset;
  }
  uint16_t U16(uint64_t offset) const { return GetLE16(At(offset, 2)); }
  uint32_t U32(uint64_t offset) const { return GetLE32(At(offset, 4)); }
  const uint8_t* Begin() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  const uint8_t* FData;
  size_t FSize;
  const char* FDamage;
};

// Walks a form stream by the tags of its values (layout in Filer.h) and notes the
// "StoredData" of the first TFileStorage object on the way.
class FormWalker {
 public:
  FormWalker(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  // Walks the whole form and gives the number of bytes it takes.
  size_t Walk() {
    FAt = sizeof kFormSignature;
    const std::string_view className = Name();
    if (className.empty()) throw Damage{"the form is damaged (class name)"};
    Object(className, 0);
    return FAt;
  }

  bool FoundStorage = false;
  bool FoundData = false;
  const uint8_t* Data = nullptr;
  size_t DataSize = 0;

 private:
  void Object(std::string_view className, int depth) {
    if (depth > kMaxFormDepth) Damaged("nesting");
    Name();  // the object name
    const bool isStorage = !FoundStorage && className == kStorageClass;
    FoundStorage = FoundStorage || isStorage;
    Properties(depth, isStorage);
    for (std::string_view child = Name(); !child.empty(); child = Name()) Object(child, depth + 1);
  }

  void Properties(int depth, bool ofStorage) {
    if (depth > kMaxFormDepth) Damaged("nesting");
    for (std::string_view name = Name(); !name.empty(); name = Name()) {
      const uint8_t tag = Byte();
      if (ofStorage && name == kStoredDataProperty) {
        if (tag != vaBinary) Damaged("StoredData is not binary data");
        if (FoundData) Damaged("StoredData appears twice");
        FoundData = true;
        DataSize = Length("length of StoredData");
        Data = Take(DataSize);
      } else {
        Value(tag, depth);
      }
    }
  }

  void Value(uint8_t tag, int depth) {
    switch (tag) {
      case vaInt32:
        Take(4);
        break;
      case vaFalse:
      case vaTrue:
        break;
      case vaIdent:
        Name();
        break;
      case vaString:
      case vaBinary:
        Take(Length("length of a value"));
        break;
      case vaSet:
        while (!Name().empty()) {
        }
        break;
      case vaStrings: {
        // Every string takes at least its 4-byte length.
        const size_t count = Length("count of strings");
        if (count > (FSize - FAt) / 4) Damaged("count of strings");
        for (size_t i = 0; i < count; ++i) Take(Length("length of a string"));
        break;
      }
      case vaObject:
        Properties(depth + 1, false);
        break;
      default:
        Damaged("unknown value tag " + std::to_string(tag));
    }
  }

  const uint8_t* Take(size_t length) {
    if (length > FSize - FAt) Damaged("end of data");
    const uint8_t* taken = FData + FAt;
    FAt += length;
    return taken;
  }
  uint8_t Byte() { return *Take(1); }
  // A 32-bit length that must be non-negative and fit in what is left.
  size_t Length(const char* what) {
    const uint32_t length = GetLE32(Take(4));
    if (length > 0x7FFFFFFF || length > FSize - FAt) Damaged(what);
    return length;
  }
  std::string_view Name() {
    const uint8_t length = Byte();
    return {reinterpret_cast<const char*>(Take(length)), length};
  }
  [[noreturn]] static void Damaged(const std::string& what) {
    throw Damage{"the form is damaged (" + what + ")"};
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

// A form stream, alone or followed by the CRC-32 of its bytes.
void LocateInForm(const uint8_t* data, size_t size, StoredDataLocation& location) {
  FormWalker walker(data, size);
  const size_t formSize = walker.Walk();
  if (formSize != size) {
    if (size - formSize != kCrcSize) throw Damage{"the form is damaged (bytes after its end)"};
    if (Crc32(data, formSize) != GetLE32(data + formSize)) {
      throw Damage{"the form is damaged (the check value does not match)"};
    }
  }
  if (!walker.FoundStorage) throw Damage{"the form holds no TFileStorage"};
  location.present = walker.FoundData;
  location.container = walker.Data;
  location.size = walker.DataSize;
}

// The parts of a PE image that lead to its resources. The resource directory is a
// tree of three levels (types, names, languages) inside the section that holds it, and
// so is the data it leads to. Every directory entry is read at most once, so the walk
// takes time linear in the size of that section whatever its entries point to.
class Executable {
 public:
  Executable(const uint8_t* data, size_t size)
      : FFile(data, size, kBadHeaders), FResources(nullptr, 0, kBadResources) {
    const uint32_t pe = FFile.U32(0x3C);
    if (std::memcmp(FFile.At(pe, 4), "PE\0\0", 4) != 0) {
      throw Damage{kBadHeaders};
    }
    const uint64_t coff = pe + 4;
    const uint16_t sectionCount = FFile.U16(coff + 2);
    const uint16_t optionalSize = FFile.U16(coff + 16);
    const uint64_t optional = coff + 20;
    const uint16_t magic = FFile.U16(optional);
    if (magic != 0x10B && magic != 0x20B) throw Damage{kBadHeaders};
    const bool wide = magic == 0x20B;  // PE32+
    const uint32_t directoryCount = FFile.U32(optional + (wide ? 108 : 92));
    const uint64_t resourceEntry = optional + (wide ? 112 : 96) + 2 * 8;
    if (directoryCount <= 2 || resourceEntry + 8 > optional + optionalSize) {
      throw Damage{kNoResources};
    }
    const uint32_t rva = FFile.U32(resourceEntry);
    const uint32_t resourceSize = FFile.U32(resourceEntry + 4);
    if (rva == 0 || resourceSize == 0) throw Damage{kNoResources};
    FSection = SectionHolding(optional + optionalSize, sectionCount, rva, resourceSize);
    FResources = ByteRange(Map(rva, resourceSize), resourceSize, kBadResources);
    FWalked.assign(resourceSize, false);
  }

  // The first RT_RCDATA resource that is a form stream, or a problem.
  ByteRange FirstForm() {
    const uint64_t types = 0;
    for (uint32_t i = 0, typeCount = EntryCount(types); i < typeCount; ++i) {
      const uint64_t entry = Entry(types, i);
      if (FResources.U32(entry) != kRcData) continue;
      const uint64_t names = Subdirectory(entry);
      for (uint32_t n = 0, nameCount = EntryCount(names); n < nameCount; ++n) {
        const uint64_t languages = Subdirectory(Entry(names, n));
        for (uint32_t l = 0, languageCount = EntryCount(languages); l < languageCount; ++l) {
          const ByteRange data = Data(Entry(languages, l));
          if (StartsWith(data.Begin(), data.Size(), kFormSignature, sizeof kFormSignature)) {
            return data;
          }
        }
      }
    }
    throw Damage{"the executable holds no form resource"};
  }

 private:
  struct Section {
    uint32_t address = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
  };

  // The first section of the table whose data holds the RVA range.
  Section SectionHolding(uint64_t table, uint32_t count, uint32_t rva, uint32_t size) const {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t header = table + 40 * uint64_t{i};
      const Section section{FFile.U32(header + 12), FFile.U32(header + 16), FFile.U32(header + 20)};
      if (rva >= section.address &&
          uint64_t{rva} + size <= uint64_t{section.address} + section.rawSize) {
        return section;
      }
    }
    throw Damage{kBadResources};
  }
  // A resource directory: 16 bytes of header ending in the numbers of named and of
  // numbered entries, then 8 bytes per entry.
  uint32_t EntryCount(uint64_t directory) const {
    return uint32_t{FResources.U16(directory + 12)} + FResources.U16(directory + 14);
  }
  // The offset of entry index of a directory. An entry reached a second time means
  // that directories loop or share entries: damage.
  uint64_t Entry(uint64_t directory, uint32_t index) {
    const uint64_t entry = directory + 16 + 8 * uint64_t{index};
    FResources.At(entry, 8);
    if (FWalked[entry]) throw Damage{kBadResources};
    FWalked[entry] = true;
    return entry;
  }
  // An entry's offset, which must lead to a directory (high bit set).
  uint64_t Subdirectory(uint64_t entry) const {
    const uint32_t offset = FResources.U32(entry + 4);
    if (!(offset & 0x80000000)) throw Damage{kBadResources};
    return offset & 0x7FFFFFFF;
  }
  // An entry's data: its offset leads to the RVA and size of the bytes.
  ByteRange Data(uint64_t entry) const {
    const uint32_t offset = FResources.U32(entry + 4);
    if (offset & 0x80000000) throw Damage{kBadResources};
    const uint32_t size = FResources.U32(offset + 4);
    return ByteRange(Map(FResources.U32(offset), size), size, kBadResources);
  }
  // The bytes in the file of an RVA range, which must lie inside the resource section.
  const uint8_t* Map(uint32_t rva, uint32_t size) const {
    if (rva < FSection.address ||
        uint64_t{rva} + size > uint64_t{FSection.address} + FSection.rawSize) {
      throw Damage{kBadResources};
    }
    return FFile.At(uint64_t{FSection.rawPointer} + (rva - FSection.address), size);
  }

  ByteRange FFile;
  ByteRange FResources;
  Section FSection;
  std::vector<bool> FWalked;  // by offset in the resource directory: entries read
};

}  // namespace

bool LocateStoredData(const uint8_t* data, size_t size, StoredDataLocation& location,
                      std::string& problem) {
  location = StoredDataLocation();
  try {
    if (StartsWith(data, size, kFormSignature, sizeof kFormSignature)) {
      location.source = StoredDataSource::Form;
      LocateInForm(data, size, location);
    } else if (StartsWith(data, size, kExecutableSignature, sizeof kExecutableSignature)) {
      location.source = StoredDataSource::Executable;
      const ByteRange form = Executable(data, size).FirstForm();
      LocateInForm(form.Begin(), form.Size(), location);
    } else {
      location.present = true;
      location.container = data;
      location.size = size;
    }
  } catch (const Damage& damage) {
    problem = damage.what;
    return false;
  }
  return true;
}
