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
#include "FormBytes.h"
#include "FormCheckValue.h"
#include "PeImageBuilder.h"
#include "StoredDataLocator.h"
#include "Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The container bytes the tests expect to find. Every other StoredData property in the forms below
// carries kOtherData, so a match with this value shows which property the walk picked.
const Bytes kStoredData = {'S', 'F', 'P', '1', 1, 2, 3, 4, 5};
const Bytes kOtherData = {'S', 'F', 'P', '1', 9, 9};

// A form with a value of every kind before and around the first TFileStorage, which
// sits on a panel; a second one follows with other data.
Bytes RichForm() {
  // The expected pick is the StoredData written directly on the first TFileStorage. The root's own
  // StoredData, the one inside the AutoExtract object property and the one on the second
  // TFileStorage all hold kOtherData and must be passed over.
  FormBytes f;
  f.Signature().Object("TTestForm", "Form1");
  f.Prop("Left", vaInt32).Int(-5);
  f.Prop("Visible", vaFalse).Prop("Enabled", vaTrue);
  f.Prop("Position", vaIdent).Name("poScreenCenter");
  f.Prop("Caption", vaString).Long("Storage");
  f.Binary("StoredData", kOtherData);  // not a file storage: a property like any other
  f.Prop("Icons", vaSet).Name("biSystemMenu").Name("biHelp").End();
  // A string list whose count of 2 is followed by exactly two strings, the second empty, so the
  // walk must consume a zero-length string without stopping.
  f.Prop("Lines", vaStrings).Int(2).Long("one").Long("");
  // Font holds a nested object property Style, so two levels of property lists are closed before
  // the root's own property list ends.
  f.Prop("Font", vaObject).Prop("Style", vaObject).Prop("Size", vaInt32).Int(8).End();
  f.Prop("Name", vaString).Long("Tahoma").End();
  f.End();
  // Panel1 is a child of the root, and its End closes only its properties, so the TFileStorage
  // that follows becomes Panel1's child rather than the root's.
  f.Object("TPanel", "Panel1").Prop("Top", vaInt32).Int(3).End();
  {
    f.Object("TFileStorage", "FileSto");
    // An object property that holds its own StoredData inside the storage. The located container
    // is kStoredData, not this kOtherData, so a nested property object is not taken for the
    // storage's own property.
    f.Prop("AutoExtract", vaObject).Binary("StoredData", kOtherData).End();
    f.Binary("StoredData", kStoredData);
    f.Prop("OnExtract", vaIdent).Name("FileStoExtract");
    // The first End closes FileSto's properties and the second closes its child list. The End
    // after the block then closes Panel1's children.
    f.End().End();
  }
  f.End();
  // A root-level child that comes after the first storage. kStoredData is still expected, so only
  // the first storage counts.
  f.Object("TFileStorage", "Second").Binary("StoredData", kOtherData).End().End();
  f.End();
  return f.bytes();
}

Bytes WithCrc(const Bytes& form) {
  // Appends the form check value over the whole form. The tests use both plain and checked forms
  // to show that either is accepted.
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
  // LocateStoredData fills where and, on failure, returns false with a message in problem. The
  // fields of where are read even then, because the sweeps require any reported container to lie
  // inside the data.
  l.ok = LocateStoredData(data.data(), data.size(), where, l.problem);
  l.source = where.source;
  l.present = where.present;
  const uint8_t* end = data.data() + data.size();
  // Size is compared with data.size() before end - size is formed, so a huge size cannot move the
  // pointer before the buffer. For 10 bytes and a size of 4, the container must start no later
  // than offset 6.
  l.inside = !where.present || (where.container >= data.data() && where.size <= data.size() &&
                                where.container <= end - where.size);
  if (l.inside && where.present) {
    // Copied while data is still alive, because where.container points into it.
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
  // Only the third entry is a form in an RcData resource. The first has type 24 rather than
  // kPeRcData, the second is plain text, and the last starts with the signature but is damaged and
  // lies after the form.
  return {{24, "", 1, WithCrc(RichForm())},
          {kPeRcData, "NOTES", 0, Text("not a form")},
          {kPeRcData, "TTESTFORM", 0, WithCrc(RichForm())},
          {kPeRcData, "", 7, Text("SFRM but damaged")}};
}

TEST(StoredDataLocator, AnythingElseIsTheContainerItself) {
  // Data that starts like neither a form nor an executable is returned whole. This includes empty
  // data and short prefixes such as "SFR" or a lone "M".
  for (const Bytes& data : {kStoredData, Bytes{}, Bytes{'S', 'F', 'R'}, Bytes{'M'}}) {
    const Located l = Locate(data);
    ASSERT_TRUE(l.ok) << l.problem;
    EXPECT_EQ(l.source, StoredDataSource::Container);
    EXPECT_TRUE(l.present);
    EXPECT_EQ(l.container, data);
  }
}

TEST(StoredDataLocator, FormWithAndWithoutCheckValue) {
  // The same form must give the same container whether or not a check value is appended.
  for (const Bytes& form : {RichForm(), WithCrc(RichForm())}) {
    const Located l = Locate(form);
    ASSERT_TRUE(l.ok) << l.problem;
    EXPECT_EQ(l.source, StoredDataSource::Form);
    EXPECT_TRUE(l.present);
    EXPECT_EQ(l.container, kStoredData);
  }
}

TEST(StoredDataLocator, FileStorageWithoutFilesHasNoContainer) {
  FormBytes f;
  f.Signature().Object("TTestForm", "").End();
  // The first TFileStorage has no StoredData, so present is false even though Later has one: only
  // the first storage counts.
  f.Object("TFileStorage", "Empty").End().End();
  f.Object("TFileStorage", "Later").Binary("StoredData", kStoredData).End().End();
  f.End();
  const Located l = Locate(f.bytes());
  ASSERT_TRUE(l.ok) << l.problem;
  EXPECT_FALSE(l.present);
}

TEST(StoredDataLocator, TheRootCanBeTheFileStorage) {
  FormBytes f;
  // The root object is itself the TFileStorage, so no child needs to be walked.
  f.Signature().Object("TFileStorage", "").Binary("StoredData", kStoredData).End().End();
  const Located l = Locate(f.bytes());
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

// Builds a root with depth nested TPanel children. The trailing loop issues depth+1 Ends, closing
// each panel's child list and the root's. A depth of 32 is accepted, and 40 is reported as
// nesting.
Bytes Deep(int depth) {
  FormBytes f;
  f.Signature().Object("TTestForm", "").End();
  for (int i = 0; i < depth; ++i) f.Object("TPanel", "").End();
  for (int i = 0; i <= depth; ++i) f.End();
  return f.bytes();
}

// Nests depth object properties named Inner instead of child objects. The loop closes each nested
// property list plus the root's, and the final End closes the root's child list.
Bytes DeepProperty(int depth) {
  FormBytes f;
  f.Signature().Object("TTestForm", "");
  for (int i = 0; i < depth; ++i) f.Prop("Inner", vaObject);
  for (int i = 0; i <= depth; ++i) f.End();
  f.End();
  return f.bytes();
}

// Wraps the given properties in a root TFileStorage, so each problem case reaches the code that
// reads storage properties.
Bytes StorageWith(const std::function<void(FormBytes&)>& properties) {
  FormBytes f;
  f.Signature().Object("TFileStorage", "");
  properties(f);
  f.End().End();
  return f.bytes();
}

Bytes Appended(Bytes b, const Bytes& tail) {
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Drops count bytes from the end. count must not exceed b.size().
Bytes Cut(Bytes b, size_t count) {
  b.resize(b.size() - count);
  return b;
}

// Flipping the lowest bit of the last byte damages the check value when the form carries one.
Bytes FlippedLast(Bytes b) {
  b.back() ^= 1;
  return b;
}

class FormProblem : public testing::TestWithParam<FormProblemCase> {};

TEST_P(FormProblem, IsReported) {
  const Located l = Locate(GetParam().form);
  EXPECT_FALSE(l.ok);
  // Only a fragment of the message is required, so the wording around it can change.
  EXPECT_NE(l.problem.find(GetParam().problem), std::string::npos) << l.problem;
}

// Each case names an input and a fragment of the expected problem. TooManyStrings claims
// 0x7FFFFFFF strings, which the remaining bytes cannot hold. StoredDataLongerThanTheForm gives a
// binary length of 1000 with nothing after it.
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
        FormProblemCase{"UnknownTag", StorageWith([](FormBytes& f) { f.Prop("X", TValueTag(42)); }),
                        "unknown value tag 42"},
        FormProblemCase{"StoredDataNotBinary",
                        StorageWith([](FormBytes& f) { f.Prop("StoredData", vaString).Long(""); }),
                        "StoredData is not binary data"},
        FormProblemCase{"StoredDataTwice", StorageWith([](FormBytes& f) {
                          // Two StoredData properties on one storage are refused rather than one
                          // of them being chosen.
                          f.Binary("StoredData", kStoredData).Binary("StoredData", kStoredData);
                        }),
                        "StoredData appears twice"},
        FormProblemCase{"StoredDataLongerThanTheForm",
                        StorageWith([](FormBytes& f) { f.Prop("StoredData", vaBinary).Int(1000); }),
                        "length of property StoredData"},
        FormProblemCase{"NegativeLength",
                        StorageWith([](FormBytes& f) { f.Prop("Caption", vaString).Int(-1); }),
                        "string length"},
        FormProblemCase{"TooManyStrings", StorageWith([](FormBytes& f) {
                          f.Prop("Lines", vaStrings).Int(0x7FFFFFFF);
                        }),
                        "string count"}),
    [](const testing::TestParamInfo<FormProblemCase>& info) {
      return std::string(info.param.name);
    });

TEST(StoredDataLocator, NestingUpToTheReadersLimitIsAccepted) {
  for (const Bytes& form : {Deep(32), DeepProperty(32)}) {
    const Located l = Locate(form);
    // Both 32-level forms pass the nesting check, so the walk reaches the end and reports only the
    // missing storage.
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
  // The damaged first form is reported rather than skipped in favour of a later resource.
  resources[2].Data.back() ^= 1;  // its check value
  const Located l = Locate(Executable(resources));
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.problem.find("the check value does not match"), std::string::npos) << l.problem;
}

TEST(StoredDataLocator, ExecutableWithoutFormResource) {
  // The cases are a text RcData resource, a form stored under type 24 instead of kPeRcData, and no
  // resources at all. Each gives the same message.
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
         // Changes the second byte of the signature at kTestPeHeader.
         b[kTestPeHeader + 1] = 'X';
         return b;
       }()},
      {"lfanew far away",
       [&] {
         Bytes b = sound;
         // Offset 0x3C holds the offset of the PE header. 0xFFFFFFF0 lies far beyond the data, and
         // adding 0x10 to it reaches 2^32, so a 32-bit sum would wrap to zero.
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
  // Cutting the directory list to kPeResourceDirectory entries drops the resource entry and every
  // entry after it, so the image has no resource directory at all.
  image.Directories.resize(kPeResourceDirectory);
  const Located l = Locate(TestPeFile(image));
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.problem, "the executable holds no resources");
}

// Directories that loop or share entries (PeImageBuilder.h) are damage.
TEST(StoredDataLocator, ResourceDirectoriesWalkedTwiceAreDamage) {
  for (const TSharing& c : kSharings) {
    // kSharings lists trees whose directories loop or share entries. Reaching any directory twice
    // must give the damage message.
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
  // Every damaged input must leave any reported container inside the data, and every failure must
  // carry a message.
  auto check = [](const Bytes& data, const TDamage& what) {
    const Located l = Locate(data);
    ASSERT_TRUE(l.inside) << what;
    if (!l.ok) {
      ASSERT_FALSE(l.problem.empty()) << what;
    }
  };
  SweepDamage(sound, check);
}

TEST(StoredDataLocator, FormDamageSweep) {
  // Swept both without and with the check value, so truncations and flips also land on the
  // appended value.
  Sweep(RichForm());
  Sweep(WithCrc(RichForm()));
}

TEST(StoredDataLocator, ExecutableDamageSweep) {
  Sweep(Executable(TypicalResources()));
}

}  // namespace
