// PE images made up for the tests of their readers (PeImage.h, PeResources.h,
// PeImports.h), in both
// layouts. A file holds the DOS header, the PE signature at kTestPeHeader, the file
// header, an optional header of PE32 or PE32+ with its data directories, the section
// table, and from kTestPeRawStart the raw data of each section in turn, 0x200 bytes
// aligned. The loaded layout puts the headers at 0 and each section's raw data at its
// address. The images are not meant to run, only to be read. Portable: no Windows call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "LittleEndian.h"
#include "PeImage.h"
#include "PeImports.h"
#include "PeResources.h"

constexpr uint32_t kTestPeHeader = 0x80;
constexpr uint32_t kTestPeRawStart = 0x400;
constexpr uint32_t kTestSectionAddress = 0x1000;  // of the one section of ImageWithResources
constexpr uint32_t kReadableData = 0x40000040;    // initialized data, readable

struct TTestSection {
  uint32_t VirtualSize;
  uint32_t Address;
  uint32_t RawSize;  // its bytes in the file: Data, then zeros
  uint32_t Characteristics = kReadableData;
  std::vector<uint8_t> Data = {};
  std::string Name = ".rsrc";
};

struct TTestImage {
  uint16_t Magic = kPe32PlusMagic;
  uint16_t Machine = 0x8664;
  uint16_t Characteristics = 0x0022;  // an executable image, large addresses
  uint32_t PointerToSymbolTable = 0;
  uint32_t NumberOfSymbols = 0;
  uint16_t OperatingSystemVersion[2] = {6, 0};
  uint16_t SubsystemVersion[2] = {6, 0};
  uint32_t SizeOfImage = 0;  // 0: up to the end of the last section
  uint16_t Subsystem = 2;    // a GUI program
  uint16_t DllCharacteristics = 0x0140;
  std::vector<TPeDirectory> Directories = std::vector<TPeDirectory>(16);
  std::vector<TTestSection> Sections;
};

inline size_t FixedOptionalHeaderSize(uint16_t magic) {
  return magic == kPe32PlusMagic ? 112 : 96;
}

// Where the last section ends in the image, rounded up to a page.
inline uint32_t SectionsEnd(const TTestImage& image) {
  uint32_t end = 0;
  for (const TTestSection& s : image.Sections) {
    end = std::max(end, (s.Address + std::max(s.VirtualSize, s.RawSize) + 0xFFF) & ~0xFFFu);
  }
  return end;
}

// The headers, kTestPeRawStart bytes of them.
inline std::vector<uint8_t> TestPeHeaders(const TTestImage& image) {
  std::vector<uint8_t> b(kTestPeRawStart);
  uint8_t* const p = b.data();
  p[0] = 'M';
  p[1] = 'Z';
  PutLE32(p + 0x3C, kTestPeHeader);
  uint8_t* const pe = p + kTestPeHeader;
  std::memcpy(pe, "PE\0\0", 4);
  const size_t fixed = FixedOptionalHeaderSize(image.Magic);
  const size_t optionalSize = fixed + 8 * image.Directories.size();
  PutLE16(pe + 4, image.Machine);
  PutLE16(pe + 6, static_cast<uint16_t>(image.Sections.size()));
  PutLE32(pe + 12, image.PointerToSymbolTable);
  PutLE32(pe + 16, image.NumberOfSymbols);
  PutLE16(pe + 20, static_cast<uint16_t>(optionalSize));
  PutLE16(pe + 22, image.Characteristics);
  uint8_t* const optional = pe + 24;
  PutLE16(optional, image.Magic);
  PutLE16(optional + 40, image.OperatingSystemVersion[0]);
  PutLE16(optional + 42, image.OperatingSystemVersion[1]);
  PutLE16(optional + 48, image.SubsystemVersion[0]);
  PutLE16(optional + 50, image.SubsystemVersion[1]);
  PutLE32(optional + 56, image.SizeOfImage ? image.SizeOfImage : SectionsEnd(image));
  PutLE16(optional + 68, image.Subsystem);
  PutLE16(optional + 70, image.DllCharacteristics);
  PutLE32(optional + fixed - 4, static_cast<uint32_t>(image.Directories.size()));
  for (size_t i = 0; i < image.Directories.size(); ++i) {
    PutLE32(optional + fixed + 8 * i, image.Directories[i].Address);
    PutLE32(optional + fixed + 8 * i + 4, image.Directories[i].Size);
  }
  uint8_t* header = optional + optionalSize;
  uint32_t raw = kTestPeRawStart;
  for (const TTestSection& s : image.Sections) {
    std::memcpy(header, s.Name.data(), std::min<size_t>(s.Name.size(), 8));
    PutLE32(header + 8, s.VirtualSize);
    PutLE32(header + 12, s.Address);
    PutLE32(header + 16, s.RawSize);
    PutLE32(header + 20, raw);
    PutLE32(header + 36, s.Characteristics);
    header += TPeSection::kSize;
    raw += (s.RawSize + 0x1FF) & ~0x1FFu;
  }
  return b;
}

// The image as a file.
inline std::vector<uint8_t> TestPeFile(const TTestImage& image) {
  std::vector<uint8_t> file = TestPeHeaders(image);
  for (const TTestSection& s : image.Sections) {
    const size_t at = file.size();
    file.resize(at + ((s.RawSize + 0x1FF) & ~0x1FFu));
    std::copy_n(s.Data.begin(), std::min<size_t>(s.Data.size(), s.RawSize), file.begin() + at);
  }
  return file;
}

// The image as the loader maps it: its headers, then its sections' raw data, each at
// its address.
inline std::vector<uint8_t> TestPeLoaded(const TTestImage& image) {
  const std::vector<uint8_t> headers = TestPeHeaders(image);
  std::vector<uint8_t> loaded(std::max<size_t>(headers.size(), SectionsEnd(image)));
  std::copy(headers.begin(), headers.end(), loaded.begin());
  for (const TTestSection& s : image.Sections) {
    const size_t size = std::min<size_t>(s.Data.size(), std::min(s.RawSize, s.VirtualSize));
    std::copy_n(s.Data.begin(), size, loaded.begin() + s.Address);
  }
  return loaded;
}

// A resource for ResourceSection: a numbered type, a name or a number, a language.
struct TTestResource {
  uint32_t Type;
  std::string Name;  // empty for a numbered resource
  uint16_t Id;
  std::vector<uint8_t> Data;
  uint16_t Language = 0x409;
};

// The bytes of a resource section at address: the directory of the resources, then
// their data. Resources of one type and name in a row are languages of one resource;
// within a type, named resources must come before numbered ones, as in real images.
inline std::vector<uint8_t> ResourceSection(uint32_t address,
                                            const std::vector<TTestResource>& resources) {
  std::vector<uint32_t> types;
  for (const TTestResource& r : resources) {
    if (std::find(types.begin(), types.end(), r.Type) == types.end()) types.push_back(r.Type);
  }
  std::vector<uint8_t> s;
  const auto directory = [&s](size_t named, size_t numbered) {
    const size_t at = s.size();
    s.resize(at + 16 + 8 * (named + numbered));
    PutLE16(s.data() + at + 12, static_cast<uint16_t>(named));
    PutLE16(s.data() + at + 14, static_cast<uint16_t>(numbered));
    return at;
  };
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> dataEntries;
  const size_t top = directory(0, types.size());
  for (size_t t = 0; t < types.size(); ++t) {
    // The resources of the type, grouped by name: each group's languages.
    std::vector<std::vector<const TTestResource*>> groups;
    size_t named = 0;
    for (const TTestResource& r : resources) {
      if (r.Type != types[t]) continue;
      const TTestResource* last = groups.empty() ? nullptr : groups.back().front();
      if (last && last->Name == r.Name && last->Id == r.Id) {
        groups.back().push_back(&r);
      } else {
        groups.push_back({&r});
        named += !r.Name.empty();
      }
    }
    const size_t names = directory(named, groups.size() - named);
    PutLE32(s.data() + top + 16 + 8 * t, types[t]);
    PutLE32(s.data() + top + 20 + 8 * t, 0x80000000 | static_cast<uint32_t>(names));
    for (size_t n = 0; n < groups.size(); ++n) {
      const TTestResource& first = *groups[n].front();
      const size_t entry = names + 16 + 8 * n;
      if (first.Name.empty()) {
        PutLE32(s.data() + entry, first.Id);
      } else {
        const size_t text = s.size();
        s.resize(text + 2 + 2 * first.Name.size());
        PutLE16(s.data() + text, static_cast<uint16_t>(first.Name.size()));
        for (size_t i = 0; i < first.Name.size(); ++i) {
          PutLE16(s.data() + text + 2 + 2 * i, static_cast<uint8_t>(first.Name[i]));
        }
        PutLE32(s.data() + entry, 0x80000000 | static_cast<uint32_t>(text));
      }
      const size_t languages = directory(0, groups[n].size());
      PutLE32(s.data() + entry + 4, 0x80000000 | static_cast<uint32_t>(languages));
      for (size_t l = 0; l < groups[n].size(); ++l) {
        PutLE32(s.data() + languages + 16 + 8 * l, groups[n][l]->Language);
        PutLE32(s.data() + languages + 20 + 8 * l, static_cast<uint32_t>(s.size()));
        dataEntries.emplace_back(s.size(), &groups[n][l]->Data);
        s.resize(s.size() + 16);
      }
    }
  }
  for (const auto& [entry, data] : dataEntries) {
    s.resize((s.size() + 7) & ~size_t{7});
    PutLE32(s.data() + entry, address + static_cast<uint32_t>(s.size()));
    PutLE32(s.data() + entry + 4, static_cast<uint32_t>(data->size()));
    s.insert(s.end(), data->begin(), data->end());
  }
  return s;
}

// An image whose one section, at kTestSectionAddress, holds the resource section given,
// its directory at the section's start.
inline TTestImage ImageWithResourceSection(const std::vector<uint8_t>& section) {
  TTestImage image;
  const uint32_t size = static_cast<uint32_t>(section.size());
  image.Directories[kPeResourceDirectory] = {kTestSectionAddress, size};
  image.Sections.push_back({size, kTestSectionAddress, (size + 0x1FF) & ~0x1FFu});
  image.Sections.back().Data = section;
  return image;
}

inline TTestImage ImageWithResources(const std::vector<TTestResource>& resources) {
  return ImageWithResourceSection(ResourceSection(kTestSectionAddress, resources));
}

// Resource directories whose entries lead to a part already walked: a directory of
// types that all share one directory of names, which shares one of languages, would be
// walked types x names x languages times; a loop, forever. The languages all lead to one
// resource, "junk".
struct TSharing {
  const char* Name;
  uint32_t Types, Names, Languages;
  uint32_t NamesAt;  // offset of the directory of names, after the types; 0: the types
};

const TSharing kSharings[] = {
    {"TypesShareTheirNames", 2, 1, 1, 32},
    {"NamesShareTheirLanguages", 1, 2, 1, 24},
    {"SharedAtEveryLevel", 200, 200, 200, 16 + 8 * 200},
    {"NamesAreTheTypes", 3, 0, 0, 0},
};
// The same tree once, without sharing.
const TSharing kUnshared = {"Unshared", 1, 1, 1, 24};

// A resource section at kTestSectionAddress of RT_RCDATA resources, shared as c says.
inline std::vector<uint8_t> SharedDirectories(const TSharing& c) {
  std::vector<uint8_t> s;
  const auto directory = [&s](uint32_t at, uint32_t count) {
    if (s.size() < at + 16 + 8 * count) s.resize(at + 16 + 8 * count);
    PutLE16(s.data() + at + 14, static_cast<uint16_t>(count));
  };
  const uint32_t types = 0, names = c.NamesAt;
  directory(types, c.Types);
  for (uint32_t i = 0; i < c.Types; ++i) {
    PutLE32(s.data() + types + 16 + 8 * i, kPeRcData);
    PutLE32(s.data() + types + 20 + 8 * i, 0x80000000 | names);
  }
  if (names == types) return s;  // a loop: the types are their own names
  const uint32_t languages = names + 16 + 8 * c.Names;
  directory(names, c.Names);
  for (uint32_t i = 0; i < c.Names; ++i) {
    PutLE32(s.data() + names + 16 + 8 * i, i + 1);
    PutLE32(s.data() + names + 20 + 8 * i, 0x80000000 | languages);
  }
  directory(languages, c.Languages);
  const uint32_t data = static_cast<uint32_t>(s.size());
  for (uint32_t i = 0; i < c.Languages; ++i) {
    PutLE32(s.data() + languages + 16 + 8 * i, 0x409 + i);
    PutLE32(s.data() + languages + 20 + 8 * i, data);
  }
  s.resize(data + 16);
  PutLE32(s.data() + data, kTestSectionAddress + data + 16);
  PutLE32(s.data() + data + 4, 4);
  for (const char ch : std::string("junk")) s.push_back(static_cast<uint8_t>(ch));
  return s;
}

// A DLL for ImportSection: its name and its functions, each a name or "#N" for the
// number N.
struct TTestImport {
  std::string Dll;
  std::vector<std::string> Functions;
};

// The bytes of an import section at address, of an image of that magic: the directory,
// then each DLL's lookup table and address table (the same entries), then the hints and
// names of the functions, then the DLLs' names. Without lookup tables the directory
// names only the address tables, as older linkers left it.
inline std::vector<uint8_t> ImportSection(uint32_t address, uint16_t magic,
                                          const std::vector<TTestImport>& imports,
                                          bool lookupTables = true) {
  const size_t entry = magic == kPe32PlusMagic ? 8 : 4;
  std::vector<uint8_t> s(20 * (imports.size() + 1));
  std::vector<std::pair<size_t, std::string>> functionNames;  // where each name's RVA goes
  for (size_t i = 0; i < imports.size(); ++i) {
    const std::vector<std::string>& functions = imports[i].Functions;
    for (const size_t field : {size_t{0}, size_t{16}}) {
      const size_t table = s.size();
      s.resize(table + entry * (functions.size() + 1));
      if (field == 16 || lookupTables) PutLE32(s.data() + 20 * i + field, address + table);
      for (size_t f = 0; f < functions.size(); ++f) {
        const size_t at = table + entry * f;
        if (functions[f][0] == '#') {
          const uint32_t number = static_cast<uint32_t>(std::stoul(functions[f].substr(1)));
          PutLE32(s.data() + at, entry == 8 ? number : 0x80000000 | number);
          if (entry == 8) PutLE32(s.data() + at + 4, 0x80000000);
        } else {
          functionNames.emplace_back(at, functions[f]);
        }
      }
    }
  }
  const auto text = [&s, address](size_t field, const std::string& name, size_t hint) {
    s.resize((s.size() + 1) & ~size_t{1});
    PutLE32(s.data() + field, address + static_cast<uint32_t>(s.size()));
    s.resize(s.size() + hint);
    s.insert(s.end(), name.begin(), name.end());
    s.push_back(0);
  };
  for (const auto& [field, name] : functionNames) text(field, name, 2);
  for (size_t i = 0; i < imports.size(); ++i) text(20 * i + 12, imports[i].Dll, 0);
  return s;
}

// An image of that magic whose one section, at kTestSectionAddress, holds the import
// section given, its directory at the section's start. The section ends where the bytes
// do.
inline TTestImage ImageWithImportSection(uint16_t magic, const std::vector<uint8_t>& section) {
  TTestImage image;
  image.Magic = magic;
  image.Machine = magic == kPe32PlusMagic ? 0x8664 : 0x014C;
  const uint32_t size = static_cast<uint32_t>(section.size());
  image.Directories[kPeImportDirectory] = {kTestSectionAddress, 20};
  image.Sections.push_back({size, kTestSectionAddress, size, kReadableData, section, ".idata"});
  return image;
}
