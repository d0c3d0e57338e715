// The stored-data container of the file storage component, in both variants, and the
// component inside a form.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DamageSweep.h"
#include "FSSFPack.h"
#include "FileStorage.h"
#include "Filer.h"
#include "TestContainers.h"
#include "TestForms.h"

namespace {

// What the component's reader makes of a container.
std::unique_ptr<TFileStorage> Read(const Bytes& container) {
  auto storage = std::make_unique<TFileStorage>(nullptr);
  TReadOnlyMemoryStream stream(container.data(), static_cast<int64_t>(container.size()));
  storage->ReadStoredData(stream);
  return storage;
}

Bytes Written(const TFileStorage& storage) {
  TMemoryStream stream;
  storage.WriteStoredData(stream);
  return stream.Bytes();
}

StoredFiles FilesOf(const TFileStorage& storage) {
  StoredFiles files;
  for (int i = 0; i < storage.Files().Count(); ++i) {
    const TStoredFile& f = *storage.Files().Items(i);
    EXPECT_EQ(f.Data().Bytes().size(), static_cast<size_t>(f.Size()));
    files.emplace_back(f.Name(), f.Data().Bytes());
  }
  return files;
}

Bytes MixedContents(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (i / 700) % 2 ? 0 : static_cast<uint8_t>(rng());
  return b;
}

const Bytes kExample = {0x00, 0x01, 0x07, 0x07, 0x07, 0x07, 0x07,
                        0x07, 0x01, 0x00, 0x05, 0x05, 0x05};

TEST(StoredData, PackedRecordLayout) {
  Bytes expected;
  PutText(expected, "SFP1");
  Put32(expected, 1);
  Put32(expected, 1);
  PutText(expected, "a");
  Put32(expected, 18);  // the packed buffer: size, one chunk of a 12-byte block
  const Bytes packed = {0x0D, 0,    0,    0,    0x0C, 0x00, 0x02, 0x00, 0x00,
                        0x01, 0x02, 0x07, 0x05, 0x01, 0x00, 0x05, 0x05, 0x05};
  expected.insert(expected.end(), packed.begin(), packed.end());
  EXPECT_EQ(PackedContainer({{"a", kExample}}), expected);
}

TEST(StoredData, EmptyContainerIsEightBytes) {
  TFileStorage storage(nullptr);
  const Bytes written = Written(storage);
  EXPECT_EQ(written, Bytes({'S', 'F', 'P', '1', 0, 0, 0, 0}));
  auto read = Read(written);
  EXPECT_TRUE(read->Packed());
  EXPECT_EQ(read->Count(), 0);
  EXPECT_EQ(read->Files().Count(), 0);
}

TEST(StoredData, EmptyFileAndEmptyName) {
  Bytes expected;
  PutText(expected, "SFP1");
  Put32(expected, 2);
  Put32(expected, 5);
  PutText(expected, "empty");
  Put32(expected, 4);  // L: just the size
  Put32(expected, 0);  // S
  Put32(expected, 0);  // empty name
  Put32(expected, 9);
  Put32(expected, 1);
  const Bytes block = {0x03, 0x00, 0x00, 0x00, 0x41};
  expected.insert(expected.end(), block.begin(), block.end());
  const StoredFiles files = {{"empty", {}}, {"", {0x41}}};
  EXPECT_EQ(PackedContainer(files), expected);
  EXPECT_EQ(FilesOf(*Read(expected)), files);
}

TEST(StoredData, LegacyIsReadAndWrittenPacked) {
  const StoredFiles files = {
      {"one.txt", {'1', '2', '3'}}, {"two.bin", MixedContents(70000, 1)}, {"three", {}}};
  auto legacy = Read(LegacyContainer(files, 0xDEADBEEF));
  EXPECT_FALSE(legacy->Packed());
  EXPECT_EQ(legacy->Count(), 3);
  EXPECT_EQ(FilesOf(*legacy), files);

  const Bytes packed = Written(*legacy);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), Bytes({'S', 'F', 'P', '1'}));
  auto reread = Read(packed);
  EXPECT_TRUE(reread->Packed());
  EXPECT_EQ(FilesOf(*reread), files);
  EXPECT_EQ(Written(*reread), packed) << "a packed container is written back byte for byte";
}

TEST(StoredData, SeveralRecordsKeepTheirOrderAndSizesAddUp) {
  StoredFiles files;
  int32_t total = 0;
  for (int i = 0; i < 5; ++i) {
    files.emplace_back("file" + std::to_string(i), MixedContents(1000 * i + 3, i));
    total += 1000 * i + 3;
  }
  auto storage = Read(PackedContainer(files));
  EXPECT_EQ(FilesOf(*storage), files);
  EXPECT_EQ(storage->Count(), 5);
  EXPECT_EQ(storage->DataSize(), total);
}

TEST(StoredData, CountOfZeroOrLessGivesNoRecords) {
  for (int32_t count : {0, -1, -100000}) {
    Bytes b;
    PutText(b, "SFP1");
    Put32(b, static_cast<uint32_t>(count));
    auto storage = Read(b);
    EXPECT_EQ(storage->Files().Count(), 0);
    EXPECT_EQ(storage->DataSize(), 0);
  }
}

// A second container read into the same component adds its records.
TEST(StoredData, SecondReadAppends) {
  auto storage = Read(PackedContainer({{"a", {1}}}));
  const Bytes second = PackedContainer({{"b", {2}}, {"c", {3}}});
  TReadOnlyMemoryStream stream(second.data(), static_cast<int64_t>(second.size()));
  storage->ReadStoredData(stream);
  EXPECT_EQ(storage->Count(), 2);
  EXPECT_EQ(storage->Files().Count(), 3);
}

// Files added by name and bytes come after those read and are all written; the count
// then covers every stored file, also after a second read left it behind.
TEST(StoredData, AddedFilesFollowTheFilesRead) {
  auto storage = Read(PackedContainer({{"a", {1}}}));
  storage->AddFile("b", kExample.data(), static_cast<int64_t>(kExample.size()));
  EXPECT_EQ(storage->Count(), 2);
  EXPECT_EQ(storage->DataSize(), 1 + static_cast<int32_t>(kExample.size()));
  EXPECT_EQ(Written(*storage), PackedContainer({{"a", {1}}, {"b", kExample}}));

  const Bytes second = PackedContainer({{"c", {3}}});
  TReadOnlyMemoryStream stream(second.data(), static_cast<int64_t>(second.size()));
  storage->ReadStoredData(stream);
  EXPECT_EQ(storage->Count(), 1);
  storage->AddFile("", nullptr, 0);
  EXPECT_EQ(storage->Count(), 4);
  EXPECT_EQ(FilesOf(*Read(Written(*storage))),
            StoredFiles({{"a", {1}}, {"b", kExample}, {"c", {3}}, {"", {}}}));
}

// Contents whose size or packed length would not fit the record's 32-bit fields are
// refused before a byte of them is read.
TEST(StoredData, AddingTooLargeContentsStoresNothing) {
  auto storage = Read(PackedContainer({{"a", {1}}}));
  for (const int64_t size : {int64_t{-1}, int64_t{0x7FFFFFFF}, int64_t{1} << 40}) {
    EXPECT_THROW(storage->AddFile("huge", kExample.data(), size), Exception) << size;
  }
  EXPECT_EQ(storage->Count(), 1);
  EXPECT_EQ(FilesOf(*storage), StoredFiles({{"a", {1}}}));
}

// Damaged packed containers, each made from a good one by one change.
struct Damage {
  const char* name;
  size_t truncateTo;  // 0: keep the length
  size_t offset;      // where to write value; SIZE_MAX: nowhere
  uint32_t value;
  int kept = 0;  // records read before the damaged one
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class DamagedContainer : public testing::TestWithParam<Damage> {};

// One record "abc" holding 70,000 bytes, in two chunks.
Bytes GoodContainer() {
  return PackedContainer({{"abc", MixedContents(70000, 9)}});
}

constexpr size_t kNameLength = 8, kName = 12, kPackedLength = 15, kSize = 19, kChunks = 23;

TEST_P(DamagedContainer, IsReportedAndNotKept) {
  const Damage& d = GetParam();
  Bytes b = GoodContainer();
  if (d.offset != SIZE_MAX) std::memcpy(&b[d.offset], &d.value, 4);
  if (d.truncateTo) b.resize(d.truncateTo);
  TFileStorage storage(nullptr);
  TReadOnlyMemoryStream stream(b.data(), static_cast<int64_t>(b.size()));
  try {
    storage.ReadStoredData(stream);
    FAIL() << "damage not reported";
  } catch (const EStoredDataError& e) {
    EXPECT_NE(std::string(e.what()).find("stored data is damaged"), std::string::npos);
  }
  EXPECT_EQ(storage.Files().Count(), d.kept);
}

INSTANTIATE_TEST_SUITE_P(
    StoredData, DamagedContainer,
    testing::Values(Damage{"EndsInsideSignature", 3, SIZE_MAX, 0},
                    Damage{"EndsInsideCount", 6, SIZE_MAX, 0},
                    Damage{"EndsInsideNameLength", kNameLength + 2, SIZE_MAX, 0},
                    Damage{"EndsInsideName", kName + 1, SIZE_MAX, 0},
                    Damage{"EndsInsidePackedLength", kPackedLength + 1, SIZE_MAX, 0},
                    Damage{"EndsInsideSize", kSize + 3, SIZE_MAX, 0},
                    Damage{"EndsInsideChunks", kChunks + 100, SIZE_MAX, 0},
                    Damage{"NegativeNameLength", 0, kNameLength, 0xFFFFFFFF},
                    Damage{"NameLengthPastEnd", 0, kNameLength, 0x7FFFFFFF},
                    Damage{"NegativePackedLength", 0, kPackedLength, 0x80000000},
                    Damage{"PackedLengthBelowFour", 0, kPackedLength, 3},
                    Damage{"PackedLengthPastEnd", 0, kPackedLength, 0x7FFFFFF0},
                    Damage{"NegativeSize", 0, kSize, 0xFFFFFFFF},
                    Damage{"SizeOneShort", 0, kSize, 69999}, Damage{"SizeOneOver", 0, kSize, 70001},
                    Damage{"HugeSizeFromFewChunks", 0, kSize, 0x7FFFFFFF},
                    Damage{"ChunkLengthsDoNotAddUp", 0, kChunks, 0x0101FFF0},
                    Damage{"CountBeyondRecords", 0, 4, 2, 1}));

TEST(StoredData, LegacyContentsCutShortAreAReadError) {
  Bytes b = LegacyContainer({{"x", Bytes(100, 7)}});
  b.resize(b.size() - 1);
  try {
    Read(b);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  // A size far beyond the stream is the same error, found before memory is sized.
  b = LegacyContainer({{"x", {}}});
  const uint32_t huge = 0x7FFFFFFF;
  std::memcpy(&b[b.size() - 4], &huge, 4);
  EXPECT_THROW(Read(b), EReadError);
}

TEST(StoredData, LegacyNegativeSizeIsDamage) {
  Bytes b = LegacyContainer({{"x", {}}});
  const uint32_t negative = 0xFFFFFFFE;
  std::memcpy(&b[b.size() - 4], &negative, 4);
  EXPECT_THROW(Read(b), EStoredDataError);
}

// What a damaged container must come to, by the field of the layout that the damage
// hit: the files it must read to, a refusal, or either (a length, a size or packed
// chunks: then the files read must each hold exactly their size).
struct TExpected {
  enum TKind { Files, Refused, Either } Kind;
  StoredFiles Read;  // for Files
};

// The expectation for each bit flip of sound, the container of files, from its layout:
// a header of 8 bytes, then records of a name length, the name, a length field, and
// the packed buffer or the raw contents that the length counts.
class TContainerOracle {
 public:
  TContainerOracle(const Bytes& sound, bool packed, const StoredFiles& files) : FFiles(files) {
    FFields.insert(FFields.end(), 4, {packed ? kSignature : kCount, 0, 0});
    FFields.insert(FFields.end(), 4, {packed ? kCount : kSkipped, 0, 0});
    for (size_t f = 0; f < files.size(); ++f) {
      const std::string& name = files[f].first;
      FFields.insert(FFields.end(), 4, {kLayout, f, 0});
      for (size_t i = 0; i < name.size(); ++i) FFields.push_back({kName, f, i});
      const size_t lengthAt = FFields.size();
      FFields.insert(FFields.end(), 4, {kLayout, f, 0});
      uint32_t length;
      std::memcpy(&length, &sound[lengthAt], 4);
      for (size_t i = 0; i < length; ++i) FFields.push_back({packed ? kLayout : kContents, f, i});
    }
    EXPECT_EQ(FFields.size(), sound.size()) << "the layout does not cover the container";
  }

  TExpected ForFlip(size_t bit) const {
    const Field& field = FFields.at(bit / 8);
    const uint8_t mask = static_cast<uint8_t>(1 << bit % 8);
    StoredFiles files = FFiles;
    switch (field.kind) {
      case kName:
        files[field.file].first[field.at] ^= mask;
        return {TExpected::Files, files};
      case kContents:
        files[field.file].second[field.at] ^= mask;
        return {TExpected::Files, files};
      case kSkipped:
        return {TExpected::Files, files};
      case kCount:
        return Counted(static_cast<int32_t>(files.size() ^ (1u << (bit % 32))));
      case kSignature: {
        // Without its signature the container is a legacy one that counts "SFP1" flipped.
        uint32_t count;
        std::memcpy(&count, "SFP1", 4);
        return Counted(static_cast<int32_t>(count ^ (1u << (bit % 32))));
      }
      case kLayout:
        break;
    }
    return {TExpected::Either, {}};
  }

 private:
  enum TKind { kSignature, kCount, kSkipped, kLayout, kName, kContents };
  struct Field {
    TKind kind;
    size_t file;  // the record it belongs to
    size_t at;    // its place in the name or contents
  };

  // A count of 0 or less reads no files, and one up to the records there reads that many;
  // one beyond needs records that the stream does not hold.
  TExpected Counted(int32_t count) const {
    if (count <= 0) return {TExpected::Files, {}};
    if (static_cast<size_t>(count) > FFiles.size()) return {TExpected::Refused, {}};
    return {TExpected::Files, StoredFiles(FFiles.begin(), FFiles.begin() + count)};
  }

  StoredFiles FFiles;
  std::vector<Field> FFields;
};

// Every truncation of a small container is refused; every single-bit flip reads back
// what the oracle says, or is refused where the oracle leaves it open.
TEST(StoredData, DamageSweep) {
  const StoredFiles files = {{"a.txt", {'h', 'i'}},
                             {"runs", Bytes({1, 1, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3})}};
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "legacy");
    const Bytes sound = packed ? PackedContainer(files) : LegacyContainer(files);
    const TContainerOracle oracle(sound, packed, files);
    SweepDamage(sound, [&](const Bytes& damaged, const TDamage& damage) {
      const TExpected expected = damage.Kind == TDamage::Cut ? TExpected{TExpected::Refused, {}}
                                                             : oracle.ForFlip(damage.At);
      try {
        const StoredFiles read = FilesOf(*Read(damaged));  // each file holds exactly its size
        EXPECT_NE(expected.Kind, TExpected::Refused) << damage << " was read";
        if (expected.Kind == TExpected::Files) {
          EXPECT_EQ(read, expected.Read) << damage;
        }
      } catch (const EStoredDataError& e) {
        EXPECT_NE(expected.Kind, TExpected::Files) << damage << " was refused: " << e.what();
      } catch (const EReadError& e) {
        EXPECT_NE(expected.Kind, TExpected::Files) << damage << " was refused: " << e.what();
      }
    });
  }
}

// A form that holds a file storage component.
class TStorageForm : public TComponent {
 public:
  static constexpr const char* StaticClassName = "TStorageForm";
  using TComponent::TComponent;
  const char* ClassName() const override { return StaticClassName; }
};

class StoredDataInForm : public testing::Test {
 protected:
  void SetUp() override {
    TClassRegistry::Register<TStorageForm>();
    RegisterFileStorage();
  }
};

TEST_F(StoredDataInForm, ComponentWithoutFilesLeavesThePropertyOut) {
  TStorageForm root(nullptr);
  root.SetName("Form");
  (new TFileStorage(&root))->SetName("FileSto");
  const Bytes form = WriteForm(root);
  EXPECT_EQ(std::string(form.begin(), form.end()).find("StoredData"), std::string::npos);
  auto read = ReadForm(form);
  auto* storage = dynamic_cast<TFileStorage*>(read->FindComponent("FileSto"));
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->Count(), 0);
  EXPECT_EQ(storage->Files().Count(), 0);
  EXPECT_FALSE(storage->Packed());
  EXPECT_EQ(WriteForm(*read), form);
}

TEST_F(StoredDataInForm, StoredFilesTravelThroughTheFormByteForByte) {
  const StoredFiles files = {{"Stelvane.exe", MixedContents(200000, 3)}, {"readme.txt", {'x'}}};
  const Bytes container = PackedContainer(files);
  // The form as the build writes it: the component's binary property holds the container.
  TStorageForm root(nullptr);
  root.SetName("Form");
  auto* storage = new TFileStorage(&root);
  storage->SetName("FileSto");
  TReadOnlyMemoryStream stream(container.data(), static_cast<int64_t>(container.size()));
  storage->ReadStoredData(stream);
  storage->AutoExtract().ExtractTo().SetSubdirectory("Out");
  const Bytes form = WriteForm(root);

  auto read = ReadForm(form);
  auto* loaded = dynamic_cast<TFileStorage*>(read->FindComponent("FileSto"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->Packed());
  EXPECT_EQ(FilesOf(*loaded), files);
  EXPECT_EQ(loaded->AutoExtract().ExtractTo().Subdirectory(), "Out");
  EXPECT_EQ(Written(*loaded), container);
  EXPECT_EQ(WriteForm(*read), form);
}

TEST_F(StoredDataInForm, DamagedStoredDataStopsTheForm) {
  TStorageForm root(nullptr);
  auto* storage = new TFileStorage(&root);
  const Bytes container = PackedContainer({{"a", MixedContents(5000, 4)}});
  TReadOnlyMemoryStream stream(container.data(), static_cast<int64_t>(container.size()));
  storage->ReadStoredData(stream);
  Bytes form = WriteForm(root);
  const std::string text(form.begin(), form.end());
  const size_t unpackedSize = text.find("SFP1") + kSize;
  form[unpackedSize] ^= 0x01;
  EXPECT_THROW(ReadForm(form), EStoredDataError);
}

}  // namespace
