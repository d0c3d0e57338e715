#include "PeImports.h"

#include "LittleEndian.h"

namespace {

// An entry of the directory: the lookup table at 0, the name at 12, the address table
// at 16 (RVAs).
constexpr size_t kDescriptorSize = 20;
constexpr size_t kLookupTable = 0, kName = 12, kAddressTable = 16;
constexpr size_t kHintSize = 2;  // before the name of a function imported by name

class TImportWalk {
 public:
  explicit TImportWalk(const TPeImage& image)
      : FImage(image), FEntrySize(image.Magic() == kPe32PlusMagic ? 8 : 4), FBudget(image.Size()) {}

  std::optional<std::vector<TPeImportedDll>> Run() {
    std::vector<TPeImportedDll> dlls;
    const uint64_t directory = FImage.Directory(kPeImportDirectory).Address;
    if (directory == 0) return dlls;
    for (uint64_t at = directory;; at += kDescriptorSize) {
      if (!Spend(kDescriptorSize)) return std::nullopt;
      const uint8_t* const descriptor = FImage.Bytes(at, kDescriptorSize);
      if (!descriptor) return std::nullopt;
      const uint32_t name = GetLE32(descriptor + kName);
      const uint32_t addressTable = GetLE32(descriptor + kAddressTable);
      if (name == 0 || addressTable == 0) return dlls;
      const uint32_t lookupTable = GetLE32(descriptor + kLookupTable);
      TPeImportedDll dll;
      const std::optional<std::string_view> dllName = Name(name);
      if (!dllName || !Functions(lookupTable ? lookupTable : addressTable, dll.Functions)) {
        return std::nullopt;
      }
      dll.Name = *dllName;
      dll.AddressTable = addressTable;
      dlls.push_back(std::move(dll));
    }
  }

 private:
  // Reads the lookup table at rva into functions; false when it is damaged.
  bool Functions(uint64_t rva, std::vector<TPeImportedFunction>& functions) {
    for (;; rva += FEntrySize) {
      if (!Spend(FEntrySize)) return false;
      const uint8_t* const entry = FImage.Bytes(rva, FEntrySize);
      if (!entry) return false;
      const uint32_t low = GetLE32(entry);
      const uint32_t high = FEntrySize == 8 ? GetLE32(entry + 4) : 0;
      if (low == 0 && high == 0) return true;
      // The top bit marks a number; otherwise the entry is the RVA of a hint and a name.
      const bool byNumber = (FEntrySize == 8 ? high : low) & 0x80000000;
      TPeImportedFunction function;
      if (byNumber) {
        function.Ordinal = static_cast<uint16_t>(low);
      } else {
        if (high != 0 || (low & 0x80000000)) return false;
        const std::optional<std::string_view> name = Name(uint64_t{low} + kHintSize);
        if (!name || name->empty() || !FImage.Bytes(low, kHintSize)) return false;
        function.Name = *name;
      }
      functions.push_back(function);
    }
  }

  std::optional<std::string_view> Name(uint64_t rva) {
    const std::optional<std::string_view> name = FImage.Text(rva);
    if (!name || !Spend(name->size() + 1)) return std::nullopt;
    return name;
  }

  // Counts bytes read against the image's size; false once they exceed it.
  bool Spend(uint64_t bytes) {
    if (bytes > FBudget) return false;
    FBudget -= bytes;
    return true;
  }

  const TPeImage& FImage;
  const uint64_t FEntrySize;
  uint64_t FBudget;
};

}  // namespace

std::optional<std::vector<TPeImportedDll>> ReadPeImports(const TPeImage& image) {
  return TImportWalk(image).Run();
}
