// The resources of a PE image (PeImage.h), found through its resource directory: a tree of
// three levels, types, names and languages, whose entries carry a number or a name and
// lead to a directory of the next level or, on the last, to a data entry that gives the
// address and size of a resource's bytes. The directory and each resource's bytes must
// lie inside one section of the image (TPeImage::Bytes), in either layout.
//
// The walk takes the entries in the order of the directories and reads every directory
// entry at most once: an entry reached a second time (directories that loop or share
// entries) is damage. A name is compared only as far as the name asked for, so the walk
// takes time linear in the size of the directory whatever its entries point to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "PeImage.h"

constexpr uint32_t kPeRcData = 10;  // the resource type RT_RCDATA

// Which entries of one level of the directory a walk takes: all of them, those of one
// number, or those of one name (compared with the directory's UTF-16 name character by
// character).
class TPeResourceKey {
 public:
  static TPeResourceKey Any() { return TPeResourceKey(); }
  // Implicit, so that a number or a name stands for its key.
  TPeResourceKey(uint32_t id) : FKind(Kind::Id), FId(id) {}
  TPeResourceKey(std::string_view name) : FKind(Kind::Name), FName(name) {}
  TPeResourceKey(const char* name) : TPeResourceKey(std::string_view(name)) {}

 private:
  friend class TPeResourceWalk;
  enum class Kind { Any, Id, Name };
  TPeResourceKey() = default;

  Kind FKind = Kind::Any;
  uint32_t FId = 0;
  std::string_view FName;
};

// A resource that the walk reached.
struct TPeResource {
  const uint8_t* Entry;  // its data entry in the area: address, size, code page
  uint32_t Address;      // as the data entry gives it: an RVA
  uint32_t Size;
  const uint8_t* Bytes;  // its Size bytes in the area
};

enum class TPeResourcesResult {
  Walked,       // every resource asked for was visited, or the visit stopped the walk
  NoResources,  // the image has no resource directory (or its headers are not sound)
  Damaged       // the directory is damaged; the resources before the damage were visited
};

// Visits the resources of the given type and name, of every language, in the order of the
// directories, until visit gives true.
TPeResourcesResult ForEachResource(const TPeImage& image, const TPeResourceKey& type,
                                   const TPeResourceKey& name,
                                   const std::function<bool(const TPeResource&)>& visit);

// The first resource of the given type and name, of its first language; none when there
// is no such resource or the directory is damaged before it.
std::optional<TPeResource> FindPeResource(const TPeImage& image, const TPeResourceKey& type,
                                          const TPeResourceKey& name);
