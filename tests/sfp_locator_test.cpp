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

#include "DamageSweep.h"
#include "Filer.h"
#include "FormCheckValue.h"
#include "PeImageBuilder.h"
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

Bytes WithCrc(const Bytes& form) {
  return WithFormCheckValue(form.data(), form.size());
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

Bytes Executable(const std::vector<TTestResource>& resources) {
  return TestPeFile(ImageWithResources(resources));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A text and a form of another type first, then a text resource, then the form.
std::vector<TTestResource> TypicalResources() {
  return {{24, "", 1, WithCrc(RichForm())},
          {kPeRcData, "NOTES", 0, Text("not a form")},
          {kPeRcData, "TTESTFORM", 0, WithCrc(RichForm())},
          {kPeRcData, "", 7, Text("SFRM but damaged")}};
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
                        "length of property StoredData"},
        FormProblemCase{"NegativeLength", StorageWith([](FormBuilder& f) {
                          f.Name("Caption").Tag(vaString).Int(-1);
                        }),
                        "string length"},
        FormProblemCase{"TooManyStrings", StorageWith([](FormBuilder& f) {
                          f.Name("Lines").Tag(vaStrings).Int(0x7FFFFFFF);
                        }),
                        "string count"}),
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
  std::vector<TTestResource> resources = TypicalResources();
  resources[2].Data.back() ^= 1;  // its check value
  const Located l = Locate(Executable(resources));
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.problem.find("the check value does not match"), std::string::npos) << l.problem;
}

TEST(StoredDataLocator, ExecutableWithoutFormResource) {
  for (const auto& resources :
       {std::vector<TTestResource>{{kPeRcData, "NOTES", 0, Text("not a form")}},
        std::vector<TTestResource>{{24, "", 1, WithCrc(RichForm())}},
        std::vector<TTestResource>{}}) {
    const Located l = Locate(Executable(resources));
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.problem, "the executable holds no form resource");
  }
}

TEST(StoredDataLocator, DamagedExecutableHeaders) {
  const Bytes sound = Executable(TypicalResources());
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"MZ only", Text("MZ")},
      {"headers cut", Bytes(sound.begin(), sound.begin() + kTestPeHeader + 0x20)},
      {"PE signature",
       [&] {
         Bytes b = sound;
         b[kTestPeHeader + 1] = 'X';
         return b;
       }()},
      {"lfanew far away",
       [&] {
         Bytes b = sound;
         PutLE32(b.data() + 0x3C, 0xFFFFFFF0);
         return b;
       }()},
  };
  for (const auto& [name, data] : cases) {
    const Located l = Locate(data);
    EXPECT_FALSE(l.ok) << name;
    EXPECT_EQ(l.problem, "the executable's headers are damaged") << name;
  }
}

TEST(StoredDataLocator, ExecutableWithoutResourceDirectory) {
  TTestImage image = ImageWithResources(TypicalResources());
  image.Directories.resize(kPeResourceDirectory);
  const Located l = Locate(TestPeFile(image));
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.problem, "the executable holds no resources");
}

// Directories that loop or share entries (PeImageBuilder.h) are damage.
TEST(StoredDataLocator, ResourceDirectoriesWalkedTwiceAreDamage) {
  for (const TSharing& c : kSharings) {
    const Located l = Locate(TestPeFile(ImageWithResourceSection(SharedDirectories(c))));
    EXPECT_FALSE(l.ok) << c.Name;
    EXPECT_EQ(l.problem, "the executable's resources are damaged") << c.Name;
  }
  // The same tree without sharing holds no form, which is no damage.
  const Located single = Locate(TestPeFile(ImageWithResourceSection(SharedDirectories(kUnshared))));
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
  SweepDamage(sound, check);
}

TEST(StoredDataLocator, FormDamageSweep) {
  Sweep(RichForm());
  Sweep(WithCrc(RichForm()));
}

TEST(StoredDataLocator, ExecutableDamageSweep) {
  Sweep(Executable(TypicalResources()));
}

}  // namespace
