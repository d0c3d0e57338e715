// Finding the stored-data container in a container, a form stream or an executable.
// Natively under the address sanitizer, the damage sweeps show that no input makes
// the walk read outside the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Crc32.h"
#include "Filer.h"
#include "StoredDataLocator.h"
#include "Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kStoredData = {'S', 'F', 'P', '1', 1, 2, 3, 4, 5};
const Bytes kOtherData = {'S', 'F', 'P', '1', 9, 9};

// Builds form streams value by value.
class FormBuilder {
 public:
  FormBuilder() { FWriter.WriteSignature(); }

  FormBuilder& Begin(const std::string& className, const std::string& name) {
    FWriter.WriteName(className);
    FWriter.WriteName(name);
    return *this;
  }
  FormBuilder& Name(const std::string& name) {
    FWriter.WriteName(name);
    return *this;
  }
  FormBuilder& Tag(TValueTag tag) {
    FWriter.WriteByte(tag);
    return *this;
  }
  FormBuilder& Int(int32_t value) {
    FWriter.WriteInt32(value);
    return *this;
  }
  FormBuilder& Text(const std::string& value) {
    FWriter.WriteLongString(value);
    return *this;
  }
  FormBuilder& Binary(const std::string& name, const Bytes& data) {
    return Name(name).Tag(vaBinary).Text(std::string(data.begin(), data.end()));
  }
  FormBuilder& End() {
    FWriter.WriteByte(0);
    return *this;
  }
  Bytes Build() const { return FStream.Bytes(); }

 private:
  TMemoryStream FStream;
  TWriter FWriter{FStream};
};

// A form with a value of every kind before and around the first TFileStorage, which
// sits on a panel; a second one follows with other data.
Bytes RichForm() {
  FormBuilder f;
  f.Begin("TTestForm", "Form1");
  f.Name("Left").Tag(vaInt32).Int(-5);
  f.Name("Visible").Tag(vaFalse).Name("Enabled").Tag(vaTrue);
  f.Name("Position").Tag(vaIdent).Name("poScreenCenter");
  f.Name("Caption").Tag(vaString).Text("Storage");
  f.Binary("StoredData", kOtherData);  // not a file storage: a property like any other
  f.Name("Icons").Tag(vaSet).Name("biSystemMenu").Name("biHelp").End();
  f.Name("Lines").Tag(vaStrings).Int(2).Text("one").Text("");
  f.Name("Font").Tag(vaObject).Name("Style").Tag(vaObject).Name("Size").Tag(vaInt32).Int(8).End();
  f.Name("Name").Tag(vaString).Text("Tahoma").End();
  f.End();
  f.Begin("TPanel", "Panel1").Name("Top").Tag(vaInt32).Int(3).End();
  {
    f.Begin("TFileStorage", "FileSto");
    f.Name("AutoExtract").Tag(vaObject).Binary("StoredData", kOtherData).End();
    f.Binary("StoredData", kStoredData);
    f.Name("OnExtract").Tag(vaIdent).Name("FileStoExtract");
    f.End().End();
  }
  f.End();
  f.Begin("TFileStorage", "Second").Binary("StoredData", kOtherData).End().End();
  f.End();
  return f.Build();
}

Bytes WithCrc(Bytes form) {
  const uint32_t crc = Crc32(form.data(), form.size());
  for (int i = 0; i < 4; ++i) form.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return form;
}

// What LocateStoredData finds, with the container copied out while the data lives.
struct Located {
  bool ok;
  StoredDataSource source;
  bool present;
  bool inside;  // the container lies within the data
  Bytes container;
  std::string problem;
};

Located Locate(const Bytes& data) {
  StoredDataLocation where;
  Located l;
  l.ok = LocateStoredData(data.data(), data.size(), where, l.problem);
  l.source = where.source;
  l.present = where.present;
  const uint8_t* end = data.data() + data.size();
  l.inside = !where.present || (where.container >= data.data() && where.size <= data.size() &&
                                where.container <= end - where.size);
  if (l.inside && where.present) {
    l.container.assign(where.container, where.container + where.size);
  }
  return l;
}

// A minimal PE32+ image: headers and one section with the resource directory of the
// given resources. It is not meant to run, only to be read.
struct Resource {
  uint32_t type;
  std::string name;  // empty for a numbered resource
  uint16_t id;
  Bytes data;
};

void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Set32(Bytes& b, size_t at, uint32_t v) {
  Set16(b, at, v);
  Set16(b, at + 2, v >> 16);
}

constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kHeadersSize = 0x200;
constexpr uint32_t kRcData = 10;

// Named entries must come before numbered ones within a type, as in real images.
Bytes ResourceSection(const std::vector<Resource>& resources) {
  std::vector<uint32_t> types;
  for (const Resource& r : resources) {
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  }
  Bytes s;
  auto directory = [&s](size_t named, size_t numbered) {
    const size_t at = s.size();
    s.resize(at + 16 + 8 * (named + numbered));
    Set16(s, at + 12, static_cast<uint32_t>(named));
    Set16(s, at + 14, static_cast<uint32_t>(numbered));
    return at;
  };
  std::vector<std::pair<size_t, const Bytes*>> dataEntries;
  const size_t top = directory(0, types.size());
  for (size_t t = 0; t < types.size(); ++t) {
    std::vector<const Resource*> ofType;
    size_t named = 0;
    for (const Resource& r : resources) {
      if (r.type != types[t]) continue;
      ofType.push_back(&r);
      named += !r.name.empty();
    }
    const size_t names = directory(named, ofType.size() - named);
    Set32(s, top + 16 + 8 * t, types[t]);
    Set32(s, top + 16 + 8 * t + 4, 0x80000000 | static_cast<uint32_t>(names));
    for (size_t n = 0; n < ofType.size(); ++n) {
      const Resource& r = *ofType[n];
      const size_t entry = names + 16 + 8 * n;
      if (r.name.empty()) {
        Set32(s, entry, r.id);
      } else {
        const size_t text = s.size();
        s.resize(text + 2 + 2 * r.name.size());
        Set16(s, text, static_cast<uint32_t>(r.name.size()));
        for (size_t i = 0; i < r.name.size(); ++i) Set16(s, text + 2 + 2 * i, r.name[i]);
        Set32(s, entry, 0x80000000 | static_cast<uint32_t>(text));
      }
      const size_t languages = directory(0, 1);
      Set32(s, entry + 4, 0x80000000 | static_cast<uint32_t>(languages));
      Set32(s, languages + 16, 0x409);
      Set32(s, languages + 20, static_cast<uint32_t>(s.size()));
      dataEntries.emplace_back(s.size(), &r.data);
      s.resize(s.size() + 16);
    }
  }
  for (const auto& [entry, data] : dataEntries) {
    s.resize((s.size() + 7) & ~size_t{7});
    Set32(s, entry, kSectionRva + static_cast<uint32_t>(s.size()));
    Set32(s, entry + 4, static_cast<uint32_t>(data->size()));
    s.insert(s.end(), data->begin(), data->end());
  }
  return s;
}

// An image whose one section, at kSectionRva, holds the resource directory section.
Bytes ImageWith(const Bytes& section) {
  const size_t rawSize = (section.size() + 0x1FF) & ~size_t{0x1FF};
  Bytes image(kHeadersSize + rawSize);
  image[0] = 'M';
  image[1] = 'Z';
  const size_t pe = 0x40;
  Set32(image, 0x3C, pe);
  std::memcpy(&image[pe], "PE\0\0", 4);
  const size_t coff = pe + 4, optional = coff + 20, optionalSize = 112 + 16 * 8;
  Set16(image, coff, 0x8664);
  Set16(image, coff + 2, 1);  // sections
  Set16(image, coff + 16, optionalSize);
  Set16(image, optional, 0x20B);
  Set32(image, optional + 108, 16);  // data directories
  Set32(image, optional + 112 + 2 * 8, kSectionRva);
  Set32(image, optional + 112 + 2 * 8 + 4, static_cast<uint32_t>(section.size()));
  const size_t header = optional + optionalSize;
  std::memcpy(&image[header], ".rsrc", 5);
  Set32(image, header + 8, static_cast<uint32_t>(section.size()));
  Set32(image, header + 12, kSectionRva);
  Set32(image, header + 16, static_cast<uint32_t>(rawSize));
  Set32(image, header + 20, kHeadersSize);
  std::copy(section.begin(), section.end(), image.begin() + kHeadersSize);
  return image;
}

Bytes Executable(const std::vector<Resource>& resources) {
  return ImageWith(ResourceSection(resources));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A text and a form of another type first, then a text resource, then the form.
std::vector<Resource> TypicalResources() {
  return {{24, "", 1, WithCrc(RichForm())},
          {kRcData, "NOTES", 0, Text("not a form")},
          {kRcData, "TTESTFORM", 0, WithCrc(RichForm())},
          {kRcData, "", 7, Text("SFRM but damaged")}};
}

TEST(StoredDataLocator, AnythingElseIsTheContainerItself) {
  for (const Bytes& data : {kStoredData, Bytes{}, Bytes{'S', 'F', 'R'}, Bytes{'M'}}) {
    const Located l = Locate(data);
    ASSERT_TRUE(l.ok) << l.problem;
    EXPECT_EQ(l.source, StoredDataSource::Container);
    EXPECT_TRUE(l.present);
    EXPECT_EQ(l.container, data);
  }
}

TEST(StoredDataLocator, FormWithAndWithoutCheckValue) {
  for (const Bytes& form : {RichForm(), WithCrc(RichForm())}) {
    const Located l = Locate(form);
    ASSERT_TRUE(l.ok) << l.problem;
    EXPECT_EQ(l.source, StoredDataSource::Form);
    EXPECT_TRUE(l.present);
    EXPECT_EQ(l.container, kStoredData);
  }
}

TEST(StoredDataLocator, FileStorageWithoutFilesHasNoContainer) {
  FormBuilder f;
  f.Begin("TTestForm", "").End();
  f.Begin("TFileStorage", "Empty").End().End();
  f.Begin("TFileStorage", "Later").Binary("StoredData", kStoredData).End().End();
  f.End();
  const Located l = Locate(f.Build());
  ASSERT_TRUE(l.ok) << l.problem;
  EXPECT_FALSE(l.present);
}

TEST(StoredDataLocator, TheRootCanBeTheFileStorage) {
  FormBuilder f;
  f.Begin("TFileStorage", "").Binary("StoredData", kStoredData).End().End();
  const Located l = Locate(f.Build());
  ASSERT_TRUE(l.ok) << l.problem;
  EXPECT_EQ(l.container, kStoredData);
}

struct FormProblemCase {
  const char* name;
  Bytes form;
  const char* problem;
};

void PrintTo(const FormProblemCase& c, std::ostream* os) {
  *os << c.name;
}

Bytes Deep(int depth) {
  FormBuilder f;
  f.Begin("TTestForm", "").End();
  for (int i = 0; i < depth; ++i) f.Begin("TPanel", "").End();
  for (int i = 0; i <= depth; ++i) f.End();
  return f.Build();
}

Bytes DeepProperty(int depth) {
  FormBuilder f;
  f.Begin("TTestForm", "");
  for (int i = 0; i < depth; ++i) f.Name("Inner").Tag(vaObject);
  for (int i = 0; i <= depth; ++i) f.End();
  f.End();
  return f.Build();
}

Bytes StorageWith(const std::function<void(FormBuilder&)>& properties) {
  FormBuilder f;
  f.Begin("TFileStorage", "");
  properties(f);
  f.End().End();
  return f.Build();
}

Bytes Appended(Bytes b, const Bytes& tail) {
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes Cut(Bytes b, size_t count) {
  b.resize(b.size() - count);
  return b;
}

Bytes FlippedLast(Bytes b) {
  b.back() ^= 1;
  return b;
}

class FormProblem : public testing::TestWithParam<FormProblemCase> {};

TEST_P(FormProblem, IsReported) {
  const Located l = Locate(GetParam().form);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.problem.find(GetParam().problem), std::string::npos) << l.problem;
}

INSTANTIATE_TEST_SUITE_P(
    StoredDataLocator, FormProblem,
    testing::Values(
        FormProblemCase{"NoFileStorage", Deep(3), "holds no TFileStorage"},
        FormProblemCase{"SignatureOnly", Text("SFRM"), "damaged (end of data)"},
        FormProblemCase{"EmptyClassName", Text(std::string("SFRM\0\0\0\0", 8)), "class name"},
        FormProblemCase{"CutShort", Cut(RichForm(), 1), "damaged (end of data)"},
        FormProblemCase{"OneByteAfterTheEnd", Appended(RichForm(), {0}), "bytes after its end"},
        FormProblemCase{"FiveBytesAfterTheEnd", Appended(WithCrc(RichForm()), {0}),
                        "bytes after its end"},
        FormProblemCase{"WrongCheckValue", FlippedLast(WithCrc(RichForm())),
                        "the check value does not match"},
        FormProblemCase{"ChildrenTooDeep", Deep(40), "nesting"},
        FormProblemCase{"PropertiesTooDeep", DeepProperty(40), "nesting"},
        FormProblemCase{"UnknownTag",
                        StorageWith([](FormBuilder& f) { f.Name("X").Tag(TValueTag(42)); }),
                        "unknown value tag 42"},
        FormProblemCase{"StoredDataNotBinary", StorageWith([](FormBuilder& f) {
                          f.Name("StoredData").Tag(vaString).Text("");
                        }),
                        "StoredData is not binary data"},
        FormProblemCase{"StoredDataTwice", StorageWith([](FormBuilder& f) {
                          f.Binary("StoredData", kStoredData).Binary("StoredData", kStoredData);
                        }),
                        "StoredData appears twice"},
        FormProblemCase{"StoredDataLongerThanTheForm", StorageWith([](FormBuilder& f) {
                          f.Name("StoredData").Tag(vaBinary).Int(1000);
                        }),
                        "length of StoredData"},
        FormProblemCase{"NegativeLength", StorageWith([](FormBuilder& f) {
                          f.Name("Caption").Tag(vaString).Int(-1);
                        }),
                        "length of a value"},
        FormProblemCase{"TooManyStrings", StorageWith([](FormBuilder& f) {
                          f.Name("Lines").Tag(vaStrings).Int(0x7FFFFFFF);
                        }),
                        "count of strings"}),
    [](const testing::TestParamInfo<FormProblemCase>& info) {
      return std::string(info.param.name);
    });

TEST(StoredDataLocator, NestingUpToTheReadersLimitIsAccepted) {
  for (const Bytes& form : {Deep(32), DeepProperty(32)}) {
    const Located l = Locate(form);
    EXPECT_EQ(l.problem, "the form holds no TFileStorage");
  }
}

TEST(StoredDataLocator, ExecutableTakesTheFirstFormAmongItsRcDataResources) {
  const Located l = Locate(Executable(TypicalResources()));
  ASSERT_TRUE(l.ok) << l.problem;
  EXPECT_EQ(l.source, StoredDataSource::Executable);
  EXPECT_EQ(l.container, kStoredData);
}

TEST(StoredDataLocator, ExecutableWhoseFirstFormIsDamaged) {
  std::vector<Resource> resources = TypicalResources();
  resources[2].data.back() ^= 1;  // its check value
  const Located l = Locate(Executable(resources));
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.problem.find("the check value does not match"), std::string::npos) << l.problem;
}

TEST(StoredDataLocator, ExecutableWithoutFormResource) {
  for (const auto& resources :
       {std::vector<Resource>{{kRcData, "NOTES", 0, Text("not a form")}},
        std::vector<Resource>{{24, "", 1, WithCrc(RichForm())}}, std::vector<Resource>{}}) {
    const Located l = Locate(Executable(resources));
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.problem, "the executable holds no form resource");
  }
}

TEST(StoredDataLocator, DamagedExecutableHeaders) {
  const Bytes sound = Executable(TypicalResources());
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"MZ only", Text("MZ")},
      {"headers cut", Bytes(sound.begin(), sound.begin() + 0x60)},
      {"PE signature",
       [&] {
         Bytes b = sound;
         b[0x41] = 'X';
         return b;
       }()},
      {"lfanew far away",
       [&] {
         Bytes b = sound;
         Set32(b, 0x3C, 0xFFFFFFF0);
         return b;
       }()},
  };
  for (const auto& [name, data] : cases) {
    const Located l = Locate(data);
    EXPECT_FALSE(l.ok) << name;
    EXPECT_EQ(l.problem, "the executable's headers are damaged") << name;
  }
}

// Resource directories whose entries lead to a part already walked: a directory of
// types that all share one directory of names, which shares one of languages, would be
// walked types x names x languages times; a loop, forever. Each is damage, found when
// an entry is reached a second time.
struct DirectoryCase {
  const char* name;
  uint32_t types, names, languages;
  uint32_t namesAt;  // offset of the directory of names, after the types; 0: the types
};

Bytes SharedDirectories(const DirectoryCase& c) {
  Bytes s;
  auto directory = [&s](uint32_t at, uint32_t count) {
    if (s.size() < at + 16 + 8 * count) s.resize(at + 16 + 8 * count);
    Set16(s, at + 14, count);
  };
  const uint32_t types = 0, names = c.namesAt;
  directory(types, c.types);
  for (uint32_t i = 0; i < c.types; ++i) {
    Set32(s, types + 16 + 8 * i, kRcData);
    Set32(s, types + 20 + 8 * i, 0x80000000 | names);
  }
  if (names == types) return ImageWith(s);  // a loop: the types are their own names
  const uint32_t languages = names + 16 + 8 * c.names;
  directory(names, c.names);
  for (uint32_t i = 0; i < c.names; ++i) {
    Set32(s, names + 16 + 8 * i, i + 1);
    Set32(s, names + 20 + 8 * i, 0x80000000 | languages);
  }
  directory(languages, c.languages);
  const uint32_t data = static_cast<uint32_t>(s.size());
  for (uint32_t i = 0; i < c.languages; ++i) {
    Set32(s, languages + 16 + 8 * i, 0x409 + i);
    Set32(s, languages + 20 + 8 * i, data);
  }
  s.resize(data + 16);
  Set32(s, data, kSectionRva + data + 16);
  Set32(s, data + 4, 4);
  for (const char c : std::string("junk")) s.push_back(static_cast<uint8_t>(c));
  return ImageWith(s);
}

TEST(StoredDataLocator, ResourceDirectoriesWalkedTwiceAreDamage) {
  const DirectoryCase cases[] = {
      {"TypesShareTheirNames", 2, 1, 1, 32},
      {"NamesShareTheirLanguages", 1, 2, 1, 24},
      {"SharedAtEveryLevel", 200, 200, 200, 16 + 8 * 200},
      {"NamesAreTheTypes", 3, 0, 0, 0},
  };
  for (const DirectoryCase& c : cases) {
    const Located l = Locate(SharedDirectories(c));
    EXPECT_FALSE(l.ok) << c.name;
    EXPECT_EQ(l.problem, "the executable's resources are damaged") << c.name;
  }
  // The same tree without sharing holds no form, which is no damage.
  const Located single = Locate(SharedDirectories({"Single", 1, 1, 1, 24}));
  EXPECT_EQ(single.problem, "the executable holds no form resource");
}

// Every truncation and every single-bit flip either locates a container inside the
// data or gives a problem.
void Sweep(const Bytes& sound) {
  auto check = [](const Bytes& data, const std::string& what) {
    const Located l = Locate(data);
    ASSERT_TRUE(l.inside) << what;
    if (!l.ok) {
      ASSERT_FALSE(l.problem.empty()) << what;
    }
  };
  for (size_t length = 0; length < sound.size(); ++length) {
    // A copy of exactly this length, so that a read past it is a read outside memory.
    check(Bytes(sound.begin(), sound.begin() + length), "cut to " + std::to_string(length));
  }
  Bytes flipped = sound;
  for (size_t bit = 0; bit < 8 * sound.size(); ++bit) {
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
    check(flipped, "bit " + std::to_string(bit));
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
  }
}

TEST(StoredDataLocator, FormDamageSweep) {
  Sweep(RichForm());
  Sweep(WithCrc(RichForm()));
}

TEST(StoredDataLocator, ExecutableDamageSweep) {
  Sweep(Executable(TypicalResources()));
}

}  // namespace
