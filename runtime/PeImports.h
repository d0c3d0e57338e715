// The imports of a PE image (PeImage.h), read from its import directory as the loader
// reads it: the DLLs that the loader loads with the image, in the order of the
// directory, each with the functions that the image takes from it, by name or by number.
// The directory is a list of 20-byte entries that ends with one whose name or address
// table is 0; an entry's lookup table (4-byte entries in PE32, 8-byte ones in PE32+)
// ends with an entry of 0, and a DLL without a lookup table has its entries in its
// address table, as older linkers leave them. Each entry and each name must lie inside
// one section of the image (TPeImage::Bytes), in either layout.
//
// A sound image holds each table entry and each name once, so a walk that has read more
// entries and name bytes than the image has bytes takes the directory for damaged: the
// time is linear in the image's size whatever the entries point to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "PeImage.h"

constexpr size_t kPeImportDirectory = 1;  // the index of its data directory

struct TPeImportedFunction {
  std::string_view Name;  // empty for a function imported by number
  uint16_t Ordinal = 0;   // the number of a function imported by number
};

struct TPeImportedDll {
  std::string_view Name;
  std::vector<TPeImportedFunction> Functions;
  // The RVA of its address table, whose entries the loader fills with the functions'
  // addresses, in the order of Functions.
  uint32_t AddressTable = 0;
};

// The imports; none when the image has no import directory (or its headers are not
// sound); std::nullopt when the directory is damaged.
std::optional<std::vector<TPeImportedDll>> ReadPeImports(const TPeImage& image);
