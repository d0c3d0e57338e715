#include "PeResources.h"

#include <vector>

#include "LittleEndian.h"

namespace {

// A directory: 16 bytes of header ending in the numbers of named and of numbered
// entries, then 8 bytes an entry: its name or number, then the offset of what it leads
// to, with the high bit set for a directory. Offsets count from the directory's start.
constexpr size_t kDirectoryHeaderSize = 16, kNamedCount = 12, kNumberedCount = 14;
constexpr size_t kEntrySize = 8;
constexpr uint32_t kHighBit = 0x80000000;
constexpr size_t kDataEntryFields = 8;  // the address and the size of the bytes
constexpr int kLanguageLevel = 2;

}  // namespace

class TPeResourceWalk {
 public:
  TPeResourceWalk(const TPeImage& image, const TPeDirectory& directory, const TPeResourceKey& type,
                  const TPeResourceKey& name, const std::function<bool(const TPeResource&)>& visit)
      : FImage(image),
        FDirectory(image.Bytes(directory.Address, directory.Size)),
        FSize(directory.Size),
        FKeys{type, name},
        FVisit(visit),
        FWalked(FDirectory ? FSize : 0, false) {}

  TPeResourcesResult Run() {
    if (!FDirectory) return TPeResourcesResult::Damaged;
    Level(0, 0);
    return FDamaged ? TPeResourcesResult::Damaged : TPeResourcesResult::Walked;
  }

 private:
  // Walks the directory at offset, of the level given (0 for the types); false when the
  // walk ends, through damage or because the visit stopped it.
  bool Level(uint64_t offset, int level) {
    if (!Holds(offset, kDirectoryHeaderSize)) return Damage();
    const uint8_t* header = FDirectory + offset;
    const uint32_t count =
        uint32_t{GetLE16(header + kNamedCount)} + GetLE16(header + kNumberedCount);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = offset + kDirectoryHeaderSize + uint64_t{i} * kEntrySize;
      if (!Holds(entry, kEntrySize) || FWalked[entry]) return Damage();
      FWalked[entry] = true;
      const uint32_t id = GetLE32(FDirectory + entry);
      const uint32_t target = GetLE32(FDirectory + entry + 4);
      if (level < kLanguageLevel) {
        bool picked = false;
        if (!Picks(FKeys[level], id, picked)) return false;
        if (!picked) continue;
        if (!(target & kHighBit)) return Damage();
        if (!Level(target & ~kHighBit, level + 1)) return false;
      } else {
        if (target & kHighBit) return Damage();
        if (!Visit(target)) return false;
      }
    }
    return true;
  }

  // Whether key takes the entry of that name or number; false on a damaged name.
  bool Picks(const TPeResourceKey& key, uint32_t id, bool& picked) {
    switch (key.FKind) {
      case TPeResourceKey::Kind::Any:
        picked = true;
        return true;
      case TPeResourceKey::Kind::Id:
        picked = id == key.FId;
        return true;
      case TPeResourceKey::Kind::Name:
        picked = false;
        // A number is no name; a name that does not lie inside the directory is damage.
        return !(id & kHighBit) || NameIs(id & ~kHighBit, key.FName, picked) || Damage();
    }
    return Damage();
  }

  // Compares the name at offset, its length in UTF-16 units and then the units, with an
  // 8-bit name; false when the name does not lie inside the directory.
  bool NameIs(uint64_t offset, std::string_view name, bool& same) const {
    if (!Holds(offset, 2)) return false;
    const uint16_t length = GetLE16(FDirectory + offset);
    if (length != name.size()) return true;
    if (!Holds(offset + 2, uint64_t{length} * 2)) return false;
    same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = GetLE16(FDirectory + offset + 2 + 2 * i) == static_cast<unsigned char>(name[i]);
    }
    return true;
  }

  // Visits the resource of the data entry at offset; false when the walk ends.
  bool Visit(uint64_t offset) {
    if (!Holds(offset, kDataEntryFields)) return Damage();
    TPeResource resource;
    resource.Entry = FDirectory + offset;
    resource.Address = GetLE32(resource.Entry);
    resource.Size = GetLE32(resource.Entry + 4);
    resource.Bytes = FImage.Bytes(resource.Address, resource.Size);
    if (!resource.Bytes) return Damage();
    return !FVisit(resource);
  }

  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= FSize && size <= FSize - offset;
  }
  bool Damage() {
    FDamaged = true;
    return false;
  }

  const TPeImage& FImage;
  const uint8_t* FDirectory;  // FSize bytes in the image's area
  uint64_t FSize;
  const TPeResourceKey FKeys[kLanguageLevel];  // of the types and of the names
  const std::function<bool(const TPeResource&)>& FVisit;
  std::vector<bool> FWalked;  // by offset in the directory: the entries read
  bool FDamaged = false;
};

TPeResourcesResult ForEachResource(const TPeImage& image, const TPeResourceKey& type,
                                   const TPeResourceKey& name,
                                   const std::function<bool(const TPeResource&)>& visit) {
  const TPeDirectory directory = image.Directory(kPeResourceDirectory);
  if (directory.Address == 0 || directory.Size == 0) return TPeResourcesResult::NoResources;
  return TPeResourceWalk(image, directory, type, name, visit).Run();
}

std::optional<TPeResource> FindPeResource(const TPeImage& image, const TPeResourceKey& type,
                                          const TPeResourceKey& name) {
  std::optional<TPeResource> found;
  ForEachResource(image, type, name, [&found](const TPeResource& resource) {
    found = resource;
    return true;
  });
  return found;
}
