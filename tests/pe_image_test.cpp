// Reading PE images (PeImage.h), their resources (PeResources.h) and their imports
// (PeImports.h) from made-up images
// of both layouts, sound and damaged. Natively under the address sanitizer, the damage
// tables and sweeps show that no input makes a read leave the area; under Wine, the
// images are cut inside longer buffers, whose bytes past the cut would make a reader
// that read them take the image for sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "PeImage.h"
#include "PeImageBuilder.h"
#include "PeImports.h"
#include "PeResources.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint16_t kMagics[] = {kPe32Magic, kPe32PlusMagic};

// Headers with a value of its own in every field that the reader gives.
TTestImage DistinctHeaders(uint16_t magic) {
  TTestImage image;
  image.Magic = magic;
  image.Machine = 0x014C;
  image.Characteristics = 0x0102;
  image.PointerToSymbolTable = 0x11223344;
  image.NumberOfSymbols = 0x55667788;
  image.OperatingSystemVersion[0] = 5;
  image.OperatingSystemVersion[1] = 1;
  image.SubsystemVersion[0] = 6;
  image.SubsystemVersion[1] = 2;
  image.SizeOfImage = 0x9000;
  image.Subsystem = 3;
  image.DllCharacteristics = 0x8160;
  for (uint32_t i = 0; i < image.Directories.size(); ++i) image.Directories[i] = {0x100 * i, i};
  image.Sections = {{0x1234, 0x1000, 0x1400, 0x60000020, {}, ".text"},
                    {0, 0x3000, 0x200, kReadableData, {}, ".longname"}};
  return image;
}

TEST(PeImage, ReadsTheHeadersOfPe32AndPe32Plus) {
  for (const uint16_t magic : kMagics) {
    SCOPED_TRACE(magic);
    const Bytes file = TestPeFile(DistinctHeaders(magic));
    const TPeImage image(file.data(), file.size(), TPeLayout::File);
    ASSERT_TRUE(image.Sound());
    EXPECT_EQ(image.Data(), file.data());
    EXPECT_EQ(image.Size(), file.size());
    EXPECT_EQ(image.HeaderOffset(), kTestPeHeader);
    EXPECT_EQ(image.Machine(), 0x014C);
    EXPECT_EQ(image.Characteristics(), 0x0102);
    EXPECT_EQ(image.PointerToSymbolTable(), 0x11223344u);
    EXPECT_EQ(image.NumberOfSymbols(), 0x55667788u);
    EXPECT_EQ(image.SizeOfOptionalHeader(), FixedOptionalHeaderSize(magic) + 16 * 8);
    EXPECT_EQ(image.Magic(), magic);
    EXPECT_EQ(image.MajorOperatingSystemVersion(), 5);
    EXPECT_EQ(image.MinorOperatingSystemVersion(), 1);
    EXPECT_EQ(image.MajorSubsystemVersion(), 6);
    EXPECT_EQ(image.MinorSubsystemVersion(), 2);
    EXPECT_EQ(image.SizeOfImage(), 0x9000u);
    EXPECT_EQ(image.Subsystem(), 3);
    EXPECT_EQ(image.DllCharacteristics(), 0x8160);
    ASSERT_EQ(image.DirectoryCount(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(image.Directory(i).Address, 0x100 * i);
      EXPECT_EQ(image.Directory(i).Size, i);
    }
    EXPECT_EQ(image.Directory(16).Address, 0u);
    ASSERT_EQ(image.SectionCount(), 2u);
    const TPeSection text = image.Section(0);
    EXPECT_EQ(text.Name(), ".text");
    EXPECT_EQ(text.VirtualSize(), 0x1234u);
    EXPECT_EQ(text.Address(), 0x1000u);
    EXPECT_EQ(text.RawSize(), 0x1400u);
    EXPECT_EQ(text.RawOffset(), kTestPeRawStart);
    EXPECT_EQ(text.Characteristics(), 0x60000020u);
    EXPECT_EQ(text.End(), 0x2234u);
    EXPECT_EQ(text.Header() - file.data(), kTestPeHeader + 24 + image.SizeOfOptionalHeader());
    const TPeSection data = image.Section(1);
    EXPECT_EQ(data.Name(), ".longnam") << "eight characters without an end";
    EXPECT_EQ(data.RawOffset(), kTestPeRawStart + 0x1400);
    EXPECT_EQ(data.End(), 0x3200u) << "without a virtual size it spans its raw data";
  }
}

// The data directories are those that NumberOfRvaAndSizes declares and the optional
// header holds, whichever are fewer.
TEST(PeImage, DirectoriesAreThoseThatBothCountsHold) {
  for (const uint16_t magic : kMagics) {
    TTestImage headers = DistinctHeaders(magic);
    headers.Directories.resize(4);
    Bytes file = TestPeFile(headers);
    const size_t declared = kTestPeHeader + 24 + FixedOptionalHeaderSize(magic) - 4;
    for (const uint32_t count : {0u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
      PutLE32(file.data() + declared, count);
      const TPeImage image(file.data(), file.size(), TPeLayout::File);
      ASSERT_TRUE(image.Sound());
      EXPECT_EQ(image.DirectoryCount(), std::min(count, 4u)) << magic << " " << count;
      EXPECT_EQ(image.Directory(2).Address, count > 2 ? 0x200u : 0u);
      EXPECT_EQ(image.Directory(4).Size, 0u);
    }
  }
}

// Every field of an image whose headers are not sound reads as 0, and nothing lies in it.
void ExpectNothingRead(const TPeImage& image, const std::string& what) {
  EXPECT_FALSE(image.Sound()) << what;
  EXPECT_EQ(image.HeaderOffset(), 0u) << what;
  EXPECT_EQ(image.Machine(), 0) << what;
  EXPECT_EQ(image.Magic(), 0) << what;
  EXPECT_EQ(image.SizeOfImage(), 0u) << what;
  EXPECT_EQ(image.SectionCount(), 0u) << what;
  EXPECT_EQ(image.DirectoryCount(), 0u) << what;
  EXPECT_EQ(image.Directory(2).Address, 0u) << what;
  EXPECT_FALSE(image.SectionHolding(0x1000)) << what;
  EXPECT_FALSE(image.LiesInOneSection(0x1000, 0x10)) << what;
  EXPECT_EQ(image.Bytes(0x1000, 0x10), nullptr) << what;
  EXPECT_FALSE(FindPeResource(image, TPeResourceKey::Any(), TPeResourceKey::Any())) << what;
}

TEST(PeImage, DamagedHeadersAreNotSound) {
  const Bytes good = TestPeFile(ImageWithResources({{kPeRcData, "A", 0, {1, 2, 3}}}));
  const size_t pe = kTestPeHeader, optional = pe + 24;
  const auto patched = [&good](size_t at, uint32_t value) {
    Bytes b = good;
    PutLE32(b.data() + at, value);
    return b;
  };
  const auto patched16 = [&good](size_t at, uint16_t value) {
    Bytes b = good;
    PutLE16(b.data() + at, value);
    return b;
  };
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"MZ only", {'M', 'Z'}},
      {"no DOS signature", patched16(0, 0x4D5A)},
      {"cut in the DOS header", Bytes(good.begin(), good.begin() + 0x3F)},
      {"new header beyond the area", patched(0x3C, 0x7FFFFFF0)},
      {"new header near 4 GiB", patched(0x3C, 0xFFFFFFF0)},
      {"new header on the DOS signature", patched(0x3C, 0)},
      {"no PE signature", patched(pe, 0x01004550)},
      {"cut in the file header", Bytes(good.begin(), good.begin() + pe + 25)},
      {"an unknown optional header", patched16(optional, 0x107)},
      {"an optional header shorter than its fields", patched16(pe + 20, 111)},
      {"an optional header of 10 bytes", patched16(pe + 20, 10)},
      {"a section table beyond the area", patched16(pe + 6, 0xFFFF)},
      {"cut before the section table ends",
       Bytes(good.begin(), good.begin() + optional + 240 + 39)},
  };
  for (const auto& c : cases) {
    const TPeImage image(c.data.data(), c.data.size(), TPeLayout::File);
    ExpectNothingRead(image, c.what);
  }
  // A PE32 optional header needs 96 bytes of fields; PE32+ 112.
  for (const uint16_t magic : kMagics) {
    for (const size_t size : {FixedOptionalHeaderSize(magic) - 1, FixedOptionalHeaderSize(magic)}) {
      Bytes b = patched16(pe + 6, 0);
      PutLE16(b.data() + optional, magic);
      PutLE16(b.data() + pe + 20, static_cast<uint16_t>(size));
      const TPeImage image(b.data(), b.size(), TPeLayout::File);
      EXPECT_EQ(image.Sound(), size == FixedOptionalHeaderSize(magic)) << magic << " " << size;
    }
  }
}

// Cut at every length inside its headers, an image is not sound, whatever the bytes after
// the cut: here the rest of the image itself, which a read past the cut would take.
TEST(PeImage, HeadersCutAnywhereAreNotSound) {
  for (const uint16_t magic : kMagics) {
    TTestImage headers = DistinctHeaders(magic);
    const Bytes file = TestPeFile(headers);
    const size_t tableEnd = kTestPeHeader + 24 + FixedOptionalHeaderSize(magic) + 16 * 8 +
                            headers.Sections.size() * TPeSection::kSize;
    for (size_t cut = 0; cut <= tableEnd; ++cut) {
      const TPeImage inside(file.data(), cut, TPeLayout::File);
      const Bytes exact(file.begin(), file.begin() + cut);
      const TPeImage alone(exact.data(), exact.size(), TPeLayout::Loaded);
      EXPECT_EQ(inside.Sound(), cut == tableEnd) << magic << " cut to " << cut;
      EXPECT_EQ(alone.Sound(), cut == tableEnd) << magic << " cut to " << cut;
      EXPECT_EQ(inside.SectionCount(), cut == tableEnd ? 2u : 0u);
    }
  }
}

// The made-up image's sections: .text at 0x1000, .rsrc at 0x3000 of 0x1800 bytes, one
// that cannot be read, one without virtual size at 0x6000, and one that claims more
// than the image holds.
TTestImage SectionsImage(uint16_t magic) {
  TTestImage image;
  image.Magic = magic;
  image.SizeOfImage = 0x8000;
  image.Sections = {{0x1200, 0x1000, 0x1400, kReadableData, {}, ".text"},
                    {0x1800, 0x3000, 0x1A00, kReadableData, {}, ".rsrc"},
                    {0x400, 0x5000, 0x400, 0x00000080, {}, ".bss"},
                    {0, 0x6000, 0x200, kReadableData, {}, ".raw"},
                    {0x2000, 0x7000, 0x2000, kReadableData, {}, ".big"}};
  return image;
}

// The rule of the start-up check of the program's form resource: the bytes lie in one
// readable section, inside the image. It reads the headers only, in either layout.
TEST(PeImage, LiesInOneSectionOnlyInsideOneReadableSectionOfTheImage) {
  const struct {
    const char* what;
    uint64_t rva, size;
    bool inside;
  } cases[] = {
      {"inside a section", 0x3010, 0x100, true},
      {"a whole section", 0x3000, 0x1800, true},
      {"nothing at a section's start", 0x3000, 0, true},
      {"a byte past the virtual size", 0x3010, 0x17F1, false},
      {"size 0x7FFFFFFF", 0x3010, 0x7FFFFFFF, false},
      {"size 0xFFFFFFFF", 0x3010, 0xFFFFFFFF, false},
      {"size 2^64 - 1", 0x3010, ~uint64_t{0}, false},
      {"between sections", 0x2300, 0x10, false},
      {"in the headers", 0x200, 0x10, false},
      {"past the image", 0x9000, 0x10, false},
      {"near 4 GiB", 0xFFFFFFF0, 0x10, false},
      {"past 4 GiB at a section's offset", 0x100003010, 0x10, false},
      {"in a section that cannot be read", 0x5000, 0x10, false},
      {"the raw size of a section without virtual size", 0x6000, 0x200, true},
      {"past that raw size", 0x6100, 0x101, false},
      {"a section beyond the image's size", 0x7000, 0x10, false},
  };
  for (const uint16_t magic : kMagics) {
    const Bytes headers = TestPeHeaders(SectionsImage(magic));
    for (const TPeLayout layout : {TPeLayout::File, TPeLayout::Loaded}) {
      const TPeImage image(headers.data(), headers.size(), layout);
      ASSERT_TRUE(image.Sound());
      for (const auto& c : cases) {
        EXPECT_EQ(image.LiesInOneSection(c.rva, c.size), c.inside) << c.what << ", magic " << magic;
      }
    }
  }
}

// Sections may overlap; an address belongs to the first of the table that holds it.
TEST(PeImage, TheFirstSectionThatHoldsAnAddressHoldsIt) {
  TTestImage overlapping = SectionsImage(kPe32PlusMagic);
  overlapping.Sections.push_back({0x8000, 0x0, 0x200, kReadableData, {}, ".all"});
  const Bytes headers = TestPeHeaders(overlapping);
  const TPeImage image(headers.data(), headers.size(), TPeLayout::Loaded);
  const struct {
    uint64_t rva;
    const char* section;  // null: none
  } cases[] = {{0x0, ".all"},     {0x1000, ".text"}, {0x2300, ".all"},  {0x3000, ".rsrc"},
               {0x47FF, ".rsrc"}, {0x4800, ".all"},  {0x5000, ".bss"},  {0x61FF, ".raw"},
               {0x6200, ".all"},  {0x8FFF, ".big"},  {0x9000, nullptr}, {0x100001000, nullptr}};
  for (const auto& c : cases) {
    const std::optional<TPeSection> section = image.SectionHolding(c.rva);
    ASSERT_EQ(section.has_value(), c.section != nullptr) << c.rva;
    if (section) {
      EXPECT_EQ(section->Name(), c.section) << c.rva;
    }
  }
}

// An image with a section whose raw data is shorter than its span and one that cannot be
// read, each filled with a pattern of its own.
TTestImage BytesImage() {
  TTestImage image;
  Bytes first(0x600), second(0x200);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 3 + 2);
  image.Sections = {{0x1000, 0x1000, 0x600, kReadableData, first, ".data"},
                    {0x200, 0x2000, 0x200, 0x80000040, second, ".hidden"}};
  return image;
}

TEST(PeImage, BytesOfAnAddressInTheFileAndInTheLoadedImage) {
  const TTestImage description = BytesImage();
  const Bytes file = TestPeFile(description);
  const Bytes loaded = TestPeLoaded(description);
  const TPeImage inFile(file.data(), file.size(), TPeLayout::File);
  const TPeImage inMemory(loaded.data(), loaded.size(), TPeLayout::Loaded);
  const struct {
    const char* what;
    uint32_t rva, size;
    bool inFile, inMemory;
  } cases[] = {
      {"the start of a section", 0x1000, 0x10, true, true},
      {"all of its raw data", 0x1000, 0x600, true, true},
      {"its last raw byte", 0x15FF, 1, true, true},
      {"a byte past its raw data", 0x1000, 0x601, false, true},
      {"zeros past its raw data", 0x1800, 0x800, false, true},
      {"past the section", 0x1800, 0x801, false, false},
      {"in the headers", 0x100, 0x10, false, false},
      {"in a section that cannot be read", 0x2000, 0x10, false, false},
      {"between sections", 0x2400, 0x10, false, false},
  };
  for (const auto& c : cases) {
    const uint8_t* fromFile = inFile.Bytes(c.rva, c.size);
    const uint8_t* fromMemory = inMemory.Bytes(c.rva, c.size);
    EXPECT_EQ(fromFile != nullptr, c.inFile) << c.what;
    ASSERT_EQ(fromMemory != nullptr, c.inMemory) << c.what;
    if (fromMemory) {
      EXPECT_EQ(fromMemory, loaded.data() + c.rva) << c.what;
    }
    if (fromFile) {
      EXPECT_EQ(fromFile, file.data() + kTestPeRawStart + (c.rva - 0x1000)) << c.what;
      EXPECT_TRUE(std::equal(fromFile, fromFile + c.size, fromMemory)) << c.what;
    }
  }
  // A file cut inside its section's raw data holds only the bytes before the cut.
  const TPeImage cut(file.data(), kTestPeRawStart + 0x100, TPeLayout::File);
  EXPECT_NE(cut.Bytes(0x1000, 0x100), nullptr);
  EXPECT_EQ(cut.Bytes(0x1000, 0x101), nullptr);
  EXPECT_EQ(cut.Bytes(0x10FF, 2), nullptr);
  // Loaded headers alone hold no section's bytes, though the sections are there.
  const TPeImage headers(loaded.data(), kTestPeRawStart, TPeLayout::Loaded);
  EXPECT_TRUE(headers.LiesInOneSection(0x1000, 0x10));
  EXPECT_EQ(headers.Bytes(0x1000, 0x10), nullptr);
}

// ---------------------------------------------------------------------------------
// Resources.

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Two types; a named and a numbered resource of RT_RCDATA, the named one in two
// languages; names that share a beginning.
std::vector<TTestResource> TypicalResources() {
  return {{24, "", 1, Text("manifest")},
          {kPeRcData, "TFORMA", 0, Text("form A, English"), 0x409},
          {kPeRcData, "TFORMA", 0, Text("form A, German"), 0x407},
          {kPeRcData, "TFORMAB", 0, Text("form AB")},
          {kPeRcData, "", 7, Text("numbered 7")}};
}

// What a walk visits, as text, in order.
struct TWalk {
  TPeResourcesResult result;
  std::vector<std::string> visited;
};

TWalk Walk(const TPeImage& image, const TPeResourceKey& type, const TPeResourceKey& name,
           size_t stopAfter = SIZE_MAX) {
  TWalk walk;
  walk.result = ForEachResource(image, type, name, [&](const TPeResource& resource) {
    // The bytes lie inside the area and in one section of the image.
    EXPECT_GE(resource.Bytes, image.Data());
    EXPECT_LE(resource.Size, image.Size() - static_cast<size_t>(resource.Bytes - image.Data()));
    EXPECT_TRUE(image.LiesInOneSection(resource.Address, resource.Size));
    EXPECT_EQ(resource.Bytes, image.Bytes(resource.Address, resource.Size));
    EXPECT_EQ(GetLE32(resource.Entry), resource.Address);
    walk.visited.emplace_back(resource.Bytes, resource.Bytes + resource.Size);
    return walk.visited.size() == stopAfter;
  });
  return walk;
}

using Names = std::vector<std::string>;

TEST(PeResources, WalksTheResourcesAskedForInBothLayouts) {
  const TTestImage description = ImageWithResources(TypicalResources());
  const Bytes file = TestPeFile(description);
  const Bytes loaded = TestPeLoaded(description);
  const struct {
    const char* what;
    TPeResourceKey type, name;
    Names visited;
  } cases[] = {
      {"all",
       TPeResourceKey::Any(),
       TPeResourceKey::Any(),
       {"manifest", "form A, English", "form A, German", "form AB", "numbered 7"}},
      {"of a type",
       kPeRcData,
       TPeResourceKey::Any(),
       {"form A, English", "form A, German", "form AB", "numbered 7"}},
      {"of a name, every language", kPeRcData, "TFORMA", {"form A, English", "form A, German"}},
      {"of a longer name", kPeRcData, "TFORMAB", {"form AB"}},
      {"of a number", kPeRcData, 7u, {"numbered 7"}},
      {"a name in other letters", kPeRcData, "TFormA", {}},
      {"a name that is shorter", kPeRcData, "TFORM", {}},
      {"a number that is not there", kPeRcData, 8u, {}},
      {"a type that is not there", 3u, TPeResourceKey::Any(), {}},
      {"the manifest by its number", 24u, 1u, {"manifest"}},
  };
  for (const Bytes* area : {&file, &loaded}) {
    const TPeLayout layout = area == &file ? TPeLayout::File : TPeLayout::Loaded;
    const TPeImage image(area->data(), area->size(), layout);
    for (const auto& c : cases) {
      const TWalk walk = Walk(image, c.type, c.name);
      EXPECT_EQ(walk.result, TPeResourcesResult::Walked) << c.what;
      EXPECT_EQ(walk.visited, c.visited) << c.what;
    }
  }
}

TEST(PeResources, TheVisitStopsTheWalk) {
  const Bytes file = TestPeFile(ImageWithResources(TypicalResources()));
  const TPeImage image(file.data(), file.size(), TPeLayout::File);
  for (size_t stop = 1; stop <= 5; ++stop) {
    const TWalk walk = Walk(image, TPeResourceKey::Any(), TPeResourceKey::Any(), stop);
    EXPECT_EQ(walk.result, TPeResourcesResult::Walked);
    EXPECT_EQ(walk.visited.size(), stop);
  }
}

TEST(PeResources, FindGivesTheFirstLanguage) {
  const Bytes file = TestPeFile(ImageWithResources(TypicalResources()));
  const TPeImage image(file.data(), file.size(), TPeLayout::File);
  const std::optional<TPeResource> found = FindPeResource(image, kPeRcData, "TFORMA");
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(found->Bytes, found->Bytes + found->Size), "form A, English");
  EXPECT_EQ(GetLE32(found->Entry + 4), found->Size);
  EXPECT_FALSE(FindPeResource(image, kPeRcData, "TFORMC"));
}

TEST(PeResources, AnImageWithoutResourceDirectoryHasNoResources) {
  TTestImage noDirectories = ImageWithResources(TypicalResources());
  noDirectories.Directories.resize(2);
  TTestImage emptyEntry = ImageWithResources(TypicalResources());
  emptyEntry.Directories[kPeResourceDirectory] = {kTestSectionAddress, 0};
  TTestImage noAddress = ImageWithResources(TypicalResources());
  noAddress.Directories[kPeResourceDirectory].Address = 0;
  for (const TTestImage& description : {noDirectories, emptyEntry, noAddress}) {
    const Bytes file = TestPeFile(description);
    const TPeImage image(file.data(), file.size(), TPeLayout::File);
    EXPECT_EQ(Walk(image, TPeResourceKey::Any(), TPeResourceKey::Any()).result,
              TPeResourcesResult::NoResources);
  }
  const Bytes damaged = {'M', 'Z'};
  const TPeImage notSound(damaged.data(), damaged.size(), TPeLayout::File);
  EXPECT_EQ(Walk(notSound, TPeResourceKey::Any(), TPeResourceKey::Any()).result,
            TPeResourcesResult::NoResources);
}

// The typical image with a field of its resource section changed.
Bytes PatchedResources(size_t at, uint32_t value) {
  Bytes section = ResourceSection(kTestSectionAddress, TypicalResources());
  PutLE32(section.data() + at, value);
  return TestPeFile(ImageWithResourceSection(section));
}

// Offsets in the typical resource section, as ResourceSection lays it out: the types,
// then for each type its names, each name's languages and their data entries.
constexpr size_t kTypes = 0, kManifestNames = 32, kManifestLanguages = 56, kManifestDataEntry = 80,
                 kRcDataNames = 96;

TEST(PeResources, DamagedDirectoriesAreDamage) {
  TTestImage outside = ImageWithResources(TypicalResources());
  outside.Directories[kPeResourceDirectory].Address = 0x9000;
  TTestImage tooLong = ImageWithResources(TypicalResources());
  tooLong.Directories[kPeResourceDirectory].Size = 0x10000;
  TTestImage unreadable = ImageWithResources(TypicalResources());
  unreadable.Sections[0].Characteristics = 0x40;
  TTestImage shortHeader = ImageWithResources(TypicalResources());
  shortHeader.Directories[kPeResourceDirectory].Size = 15;
  const struct {
    const char* what;
    Bytes file;
    TPeResourceKey name;
    size_t visited;  // at most, before the damage
  } cases[] = {
      {"the directory outside every section", TestPeFile(outside), TPeResourceKey::Any(), 0},
      {"the directory longer than its section", TestPeFile(tooLong), TPeResourceKey::Any(), 0},
      {"the directory in a section that cannot be read", TestPeFile(unreadable),
       TPeResourceKey::Any(), 0},
      {"the directory shorter than a directory's header", TestPeFile(shortHeader),
       TPeResourceKey::Any(), 0},
      {"more types than the directory holds", PatchedResources(kTypes + 12, 0x7FFF0000),
       TPeResourceKey::Any(), 5},
      {"a type that leads to data", PatchedResources(kTypes + 20, kManifestNames),
       TPeResourceKey::Any(), 0},
      {"a type that leads outside", PatchedResources(kTypes + 20, 0x8000FFF0),
       TPeResourceKey::Any(), 0},
      {"a language that leads to a directory",
       PatchedResources(kManifestLanguages + 20, 0x80000000 | kManifestLanguages),
       TPeResourceKey::Any(), 0},
      {"a data entry outside", PatchedResources(kManifestLanguages + 20, 0xFFF0),
       TPeResourceKey::Any(), 0},
      {"the data of a resource outside its section", PatchedResources(kManifestDataEntry, 0x3000),
       TPeResourceKey::Any(), 0},
      {"a resource longer than its section", PatchedResources(kManifestDataEntry + 4, 0x7FFFFFFF),
       TPeResourceKey::Any(), 0},
      {"a name outside", PatchedResources(kRcDataNames + 16, 0x8000FFF0), "TFORMA", 0},
  };
  for (const auto& c : cases) {
    const TPeImage image(c.file.data(), c.file.size(), TPeLayout::File);
    const TWalk walk = Walk(image, TPeResourceKey::Any(), c.name);
    EXPECT_EQ(walk.result, TPeResourcesResult::Damaged) << c.what;
    EXPECT_LE(walk.visited.size(), c.visited) << c.what;
  }
}

TEST(PeResources, DirectoriesReachedTwiceAreDamage) {
  for (const TSharing& c : kSharings) {
    const Bytes file = TestPeFile(ImageWithResourceSection(SharedDirectories(c)));
    const TPeImage image(file.data(), file.size(), TPeLayout::File);
    const TWalk walk = Walk(image, TPeResourceKey::Any(), TPeResourceKey::Any());
    EXPECT_EQ(walk.result, TPeResourcesResult::Damaged) << c.Name;
    // Each language entry is read once: at most as many visits as there are.
    EXPECT_LE(walk.visited.size(), c.Languages) << c.Name;
  }
  // The same tree without sharing is sound.
  const Bytes single = TestPeFile(ImageWithResourceSection(SharedDirectories(kUnshared)));
  const TPeImage image(single.data(), single.size(), TPeLayout::File);
  const TWalk walk = Walk(image, TPeResourceKey::Any(), TPeResourceKey::Any());
  EXPECT_EQ(walk.result, TPeResourcesResult::Walked);
  EXPECT_EQ(walk.visited, Names{"junk"});
}

// Every truncation and every single-bit flip of an image with resources, in both
// layouts, gives a walk whose resources lie inside the area (Walk checks each), and
// visits no more resources than the directory has entries.
TEST(PeResources, DamageSweep) {
  const TTestImage description = ImageWithResources(TypicalResources());
  for (const TPeLayout layout : {TPeLayout::File, TPeLayout::Loaded}) {
    const Bytes sound =
        layout == TPeLayout::File ? TestPeFile(description) : TestPeLoaded(description);
    const auto check = [layout](const Bytes& data, const TDamage& what) {
      const TPeImage image(data.data(), data.size(), layout);
      const TWalk walk = Walk(image, TPeResourceKey::Any(), "TFORMA");
      ASSERT_LE(walk.visited.size(), data.size() / 8) << what;
    };
    SweepDamage(sound, check);
  }
}

const std::vector<TTestImport> kTypicalImports = {
    {"KERNEL32.dll", {"CreateFileA", "#17", "WriteFile"}},
    {"USER32.dll", {"MessageBoxA"}},
};

// The imports read, "DLL!FUNCTION" or "DLL!#NUMBER" each, or "damaged".
Names ImportList(const TPeImage& image) {
  const std::optional<std::vector<TPeImportedDll>> dlls = ReadPeImports(image);
  if (!dlls) return {"damaged"};
  Names list;
  for (const TPeImportedDll& dll : *dlls) {
    for (const TPeImportedFunction& function : dll.Functions) {
      list.push_back(std::string(dll.Name) + "!" +
                     (function.Name.empty() ? "#" + std::to_string(function.Ordinal)
                                            : std::string(function.Name)));
    }
  }
  return list;
}

Names ImportList(const Bytes& file) {
  return ImportList(TPeImage(file.data(), file.size(), TPeLayout::File));
}

const Names kTypicalImportList = {"KERNEL32.dll!CreateFileA", "KERNEL32.dll!#17",
                                  "KERNEL32.dll!WriteFile", "USER32.dll!MessageBoxA"};

TEST(PeImports, ReadsTheImportsOfPe32AndPe32PlusInBothLayouts) {
  for (const uint16_t magic : kMagics) {
    for (const bool lookupTables : {true, false}) {
      SCOPED_TRACE(std::to_string(magic) + (lookupTables ? "" : " without lookup tables"));
      const Bytes section =
          ImportSection(kTestSectionAddress, magic, kTypicalImports, lookupTables);
      const TTestImage description = ImageWithImportSection(magic, section);
      const Bytes file = TestPeFile(description);
      const Bytes loaded = TestPeLoaded(description);
      EXPECT_EQ(ImportList(file), kTypicalImportList);
      EXPECT_EQ(ImportList(TPeImage(loaded.data(), loaded.size(), TPeLayout::Loaded)),
                kTypicalImportList);
      // Each DLL's address table, as its entry of the directory gives it.
      const auto dlls = ReadPeImports(TPeImage(file.data(), file.size(), TPeLayout::File));
      ASSERT_TRUE(dlls && dlls->size() == 2);
      for (size_t i = 0; i < dlls->size(); ++i) {
        EXPECT_EQ((*dlls)[i].AddressTable, GetLE32(section.data() + 20 * i + 16));
        EXPECT_NE((*dlls)[i].AddressTable, 0u);
      }
    }
  }
}

TEST(PeImports, AnImageWithoutImportDirectoryImportsNothing) {
  TTestImage noDirectories = ImageWithImportSection(
      kPe32Magic, ImportSection(kTestSectionAddress, kPe32Magic, kTypicalImports));
  noDirectories.Directories.resize(1);
  const TTestImage noDlls =
      ImageWithImportSection(kPe32Magic, ImportSection(kTestSectionAddress, kPe32Magic, {}));
  for (const TTestImage& description : {noDirectories, noDlls}) {
    EXPECT_EQ(ImportList(TestPeFile(description)), Names{});
  }
  const Bytes damaged = {'M', 'Z'};
  EXPECT_EQ(ImportList(damaged), Names{});
}

// The typical imports of PE32+ with fields of the section changed: at each offset, a
// 4-byte value.
Bytes PatchedImports(std::initializer_list<std::pair<size_t, uint32_t>> fields) {
  Bytes section = ImportSection(kTestSectionAddress, kPe32PlusMagic, kTypicalImports);
  for (const auto& [at, value] : fields) PutLE32(section.data() + at, value);
  return TestPeFile(ImageWithImportSection(kPe32PlusMagic, section));
}

// Offsets in the typical import section, as ImportSection lays it out: the directory of
// three entries; KERNEL32's lookup and address tables of four 8-byte entries each, then
// USER32's of two; then the functions' hints and names.
constexpr size_t kKernelEntry = 0, kClosingEntry = 40, kKernelLookupTable = 60,
                 kNamesOfFunctions = 60 + 2 * 32 + 2 * 16;

TEST(PeImports, DamagedImportsAreDamage) {
  Bytes unterminated = ImportSection(kTestSectionAddress, kPe32PlusMagic, kTypicalImports);
  unterminated.back() = 'x';  // the zero byte of the last DLL's name, the section's last
  TTestImage unreadable = ImageWithImportSection(
      kPe32PlusMagic, ImportSection(kTestSectionAddress, kPe32PlusMagic, kTypicalImports));
  unreadable.Sections[0].Characteristics = 0x40;
  const uint32_t names = kTestSectionAddress + kNamesOfFunctions;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a DLL's name without its zero byte",
       TestPeFile(ImageWithImportSection(kPe32PlusMagic, unterminated))},
      {"the directory in a section that cannot be read", TestPeFile(unreadable)},
      {"the directory without its closing entry",
       PatchedImports({{kClosingEntry + 12, names}, {kClosingEntry + 16, names}})},
      {"a DLL's name outside every section", PatchedImports({{kKernelEntry + 12, 0x9000}})},
      {"a lookup table outside every section", PatchedImports({{kKernelEntry, 0x9000}})},
      {"a lookup table that runs into the names", PatchedImports({{kKernelEntry, names}})},
      {"a function's name outside every section", PatchedImports({{kKernelLookupTable, 0x9000}})},
      {"a function's name with high bits set", PatchedImports({{kKernelLookupTable + 4, 1}})},
      {"an empty function's name", PatchedImports({{kKernelLookupTable, names - 2}})},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportList(c.file), Names{"damaged"}) << c.what;
}

// An image whose directory has that many entries, all of KERNEL32.dll with one lookup
// table of 200 functions.
Bytes ImageWithSharedLookupTable(size_t entries) {
  Bytes section =
      ImportSection(kTestSectionAddress, kPe32Magic, {{"KERNEL32.dll", Names(200, "CreateFileA")}});
  const size_t added = 20 * (entries - 1);
  section.insert(section.begin(), added, 0);
  for (size_t i = 0; i < entries; ++i) {
    for (const size_t field : {0, 12, 16}) {
      const uint32_t rva = GetLE32(section.data() + added + field);
      PutLE32(section.data() + 20 * i + field, rva + static_cast<uint32_t>(added));
    }
  }
  return TestPeFile(ImageWithImportSection(kPe32Magic, section));
}

// Entries that all lead to one lookup table have it read once for each of them, as the
// loader would; a walk that reads more than the image holds is damage.
TEST(PeImports, TablesReadOverAndOverAreDamage) {
  EXPECT_EQ(ImportList(ImageWithSharedLookupTable(1)).size(), 200u);
  EXPECT_EQ(ImportList(ImageWithSharedLookupTable(1000)), Names{"damaged"});
}

// Every truncation and every single-bit flip of an image with imports, in both layouts,
// gives imports whose names lie inside the area, and no more functions than the area
// has entries.
TEST(PeImports, DamageSweep) {
  const TTestImage description = ImageWithImportSection(
      kPe32Magic, ImportSection(kTestSectionAddress, kPe32Magic, kTypicalImports));
  for (const TPeLayout layout : {TPeLayout::File, TPeLayout::Loaded}) {
    const Bytes sound =
        layout == TPeLayout::File ? TestPeFile(description) : TestPeLoaded(description);
    const auto check = [layout](const Bytes& data, const TDamage& what) {
      const TPeImage image(data.data(), data.size(), layout);
      const std::optional<std::vector<TPeImportedDll>> dlls = ReadPeImports(image);
      if (!dlls) return;
      const auto inside = [&data](std::string_view name) {
        const auto* p = reinterpret_cast<const uint8_t*>(name.data());
        return p >= data.data() && p + name.size() < data.data() + data.size();
      };
      size_t functions = 0;
      for (const TPeImportedDll& dll : *dlls) {
        ASSERT_TRUE(inside(dll.Name)) << what;
        for (const TPeImportedFunction& function : dll.Functions) {
          ASSERT_TRUE(function.Name.empty() || inside(function.Name)) << what;
          ++functions;
        }
      }
      ASSERT_LE(functions, data.size() / 4) << what;
    };
    SweepDamage(sound, check);
  }
}

}  // namespace
