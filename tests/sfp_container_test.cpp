// The container verbs of sfp: create, list and extract, on containers of both
// variants, form streams and executables, with unsafe stored names and damaged input.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CodePage.h"
#include "ContainerVerbs.h"
#include "FSSFPack.h"
#include "FileStorage.h"
#include "FormBytes.h"
#include "FormCheckValue.h"
#include "FormCompiler.h"
#include "KitFiles.h"
#include "SfpTestSupport.h"
#include "Streams.h"
#include "TestContainers.h"

namespace {

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Listing(const std::string& variant, const StoredFiles& files) {
  std::string listing = variant + "\n";
  for (const auto& [name, contents] : files) {
    listing += std::to_string(contents.size()) + "\t" + name + "\n";
  }
  return listing;
}

std::vector<std::string> SortedNames(const StoredFiles& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  std::sort(names.begin(), names.end());
  return names;
}

StoredFiles SomeFiles() {
  return {{"notes.txt", Text("Stored notes\r\n")},
          {"empty.bin", {}},
          {"mixed.dat", MixedInput(2 * kPackBlockSize + 100, 7, false)},
          {"zeros.bin", Bytes(70000, 0)}};
}

Bytes Truncated(Bytes b, size_t length) {
  b.resize(length);
  return b;
}

class SfpContainerTest : public SfpTest {
 protected:
  // Writes the files into the folder src and gives their paths in order.
  std::vector<std::string> WriteSources(const StoredFiles& files) {
    fs::create_directories(dir_ / "src");
    std::vector<std::string> paths;
    for (const auto& [name, contents] : files) {
      paths.push_back(Path("src\\" + name));
      WriteBytes(paths.back(), contents);
    }
    return paths;
  }

  void ExpectFolderHolds(const fs::path& folder, const StoredFiles& files) {
    EXPECT_EQ(FilesInFolder(folder), SortedNames(files));
    for (const auto& [name, contents] : files)
      EXPECT_EQ(ReadBytes(folder / name), contents) << name;
  }

  // A form of a window with a file storage component on it, compiled from its
  // description; stored files are read from the test's folder.
  Bytes CompiledForm(const std::string& storageProperties) {
    const std::string description =
        "object Form1: TTestForm\n"
        "  Caption = 'Test'\n"
        "  object Label1: TLabel\n"
        "    Lines = ('one' 'two')\n"
        "  end\n"
        "  object FileSto: TFileStorage\n" +
        storageProperties +
        "  end\n"
        "end\n";
    TMemoryStream form;
    CompileForm(description, dir_.string(), {}, form);
    return form.Bytes();
  }
};

TEST_F(SfpContainerTest, CreateListExtractRoundTrip) {
  const StoredFiles files = SomeFiles();
  std::vector<std::string> args = {"create", Path("stored.sfp")};
  for (const std::string& path : WriteSources(files)) args.push_back(path);

  const RunResult create = Run(args);
  EXPECT_EQ(create.status, kSfpOk) << create.err;
  EXPECT_EQ(create.out + create.err, "");
  EXPECT_EQ(ReadBytes(Path("stored.sfp")), PackedContainer(files));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"src", "stored.sfp"}));

  const RunResult list = Run({"list", Path("stored.sfp")});
  EXPECT_EQ(list.status, kSfpOk) << list.err;
  EXPECT_EQ(list.out, Listing("packed", files));
  EXPECT_EQ(list.err, "");

  // The folder is made when missing.
  const RunResult extract = Run({"extract", Path("stored.sfp"), Path("out\\deeper")});
  EXPECT_EQ(extract.status, kSfpOk) << extract.err;
  EXPECT_EQ(extract.out + extract.err, "");
  ExpectFolderHolds(dir_ / "out" / "deeper", files);
}

// Windows takes '/' as it takes '\\': every missing folder of DIR is made, whichever
// separators it has and whether or not it ends in one.
TEST_F(SfpContainerTest, ExtractMakesTheMissingFoldersOfDirWithEitherSeparator) {
  const StoredFiles files = SomeFiles();
  WriteBytes(Path("stored.sfp"), PackedContainer(files));
  for (const char* dir :
       {"out/deeper/", "slashes/deeper", "mixed\\deeper/deepest/", "backslashes\\deeper\\"}) {
    const RunResult r = Run({"extract", Path("stored.sfp"), Path(dir)});
    EXPECT_EQ(r.status, kSfpOk) << dir << ": " << r.err;
    EXPECT_EQ(r.out + r.err, "") << dir;
    ExpectFolderHolds(dir_ / dir, files);
  }
}

TEST_F(SfpContainerTest, ExtractReplacesFilesOfTheSameNameAndKeepsOthers) {
  const StoredFiles files = SomeFiles();
  WriteBytes(Path("stored.sfp"), PackedContainer(files));
  fs::create_directories(dir_ / "out");
  WriteBytes(dir_ / "out" / "notes.txt", Bytes(100000, 'x'));
  WriteBytes(dir_ / "out" / "other.txt", Text("stays"));

  const RunResult r = Run({"extract", Path("stored.sfp"), Path("out")});
  EXPECT_EQ(r.status, kSfpOk) << r.err;
  StoredFiles expected = files;
  expected.emplace_back("other.txt", Text("stays"));
  ExpectFolderHolds(dir_ / "out", expected);
}

TEST_F(SfpContainerTest, CreateStoresFileNamesWithoutFolderInTheOrderGiven) {
  fs::create_directories(dir_ / "a" / "b");
  WriteBytes(dir_ / "a" / "b" / "zeta.txt", Text("z"));
  WriteBytes(dir_ / "a" / "alpha.txt", Text("alpha"));
  WriteBytes(dir_ / "mid.txt", Text("mid"));
  const std::string base = dir_.string();
  const RunResult r = Run({"create", Path("out.sfp"), base + "/a/b/zeta.txt",
                           base + "\\a\\alpha.txt", Path("mid.txt")});
  EXPECT_EQ(r.status, kSfpOk) << r.err;
  EXPECT_EQ(Run({"list", Path("out.sfp")}).out, "packed\n1\tzeta.txt\n5\talpha.txt\n3\tmid.txt\n");
}

TEST_F(SfpContainerTest, CreateRefusesTwoFilesOfTheSameName) {
  fs::create_directories(dir_ / "x");
  fs::create_directories(dir_ / "y");
  WriteBytes(dir_ / "x" / "Same.txt", Text("1"));
  WriteBytes(dir_ / "y" / "same.TXT", Text("2"));
  const RunResult r = Run({"create", Path("out.sfp"), Path("x\\Same.txt"), Path("y\\same.TXT")});
  ExpectOneLineNaming(r, Path("out.sfp"));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"x", "y"}));
}

TEST_F(SfpContainerTest, CreateWithAMissingFileLeavesOutAsItWas) {
  WriteBytes(Path("present.txt"), Text("here"));
  WriteBytes(Path("out.sfp"), Text("keep"));
  const RunResult r = Run({"create", Path("out.sfp"), Path("present.txt"), Path("absent.txt")});
  ExpectOneLineNaming(r, Path("absent.txt"));
  EXPECT_EQ(ReadBytes(Path("out.sfp")), Text("keep"));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"out.sfp", "present.txt"}));
}

TEST_F(SfpContainerTest, LegacyContainerIsListedAndExtracted) {
  const StoredFiles files = SomeFiles();
  WriteBytes(Path("legacy.sfp"), LegacyContainer(files, 0xDEADBEEF));
  const RunResult list = Run({"list", Path("legacy.sfp")});
  EXPECT_EQ(list.status, kSfpOk) << list.err;
  EXPECT_EQ(list.out, Listing("legacy", files));

  const RunResult extract = Run({"extract", Path("legacy.sfp"), Path("out")});
  EXPECT_EQ(extract.status, kSfpOk) << extract.err;
  ExpectFolderHolds(dir_ / "out", files);
}

TEST_F(SfpContainerTest, EmptyContainer) {
  WriteBytes(Path("empty.sfp"), PackedContainer({}));
  EXPECT_EQ(Run({"list", Path("empty.sfp")}).out, "packed\n");
  const RunResult r = Run({"extract", Path("empty.sfp"), Path("out")});
  EXPECT_EQ(r.status, kSfpOk) << r.err;
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"empty.sfp"}));
}

// A form stream alone, and followed by its CRC-32 as in a form resource.
class SfpFormTest : public SfpContainerTest, public testing::WithParamInterface<bool> {
 protected:
  Bytes AsGiven(const Bytes& form) {
    return GetParam() ? WithFormCheckValue(form.data(), form.size()) : form;
  }
};

TEST_P(SfpFormTest, StoredDataOfTheFileStorageInTheForm) {
  const StoredFiles files = {{"first.txt", Text("first file")},
                             {"second.bin", MixedInput(5000, 3, true)},
                             {"nothing", {}}};
  for (const auto& [name, contents] : files) WriteBytes(dir_ / ("source-" + name), contents);
  WriteBytes(Path("form.bin"),
             AsGiven(CompiledForm("    AutoExtract.Enabled = False\n"
                                  "    StoredData = {stored 'first.txt' 'source-first.txt'\n"
                                  "      'second.bin' 'source-second.bin' 'nothing' "
                                  "'source-nothing'}\n")));
  const RunResult list = Run({"list", Path("form.bin")});
  EXPECT_EQ(list.status, kSfpOk) << list.err;
  EXPECT_EQ(list.out, Listing("packed", files));

  const RunResult extract = Run({"extract", Path("form.bin"), Path("out")});
  EXPECT_EQ(extract.status, kSfpOk) << extract.err;
  ExpectFolderHolds(dir_ / "out", files);
}

// The component writes no "StoredData" when it has no files.
TEST_P(SfpFormTest, FileStorageWithoutFiles) {
  WriteBytes(Path("form.bin"), AsGiven(CompiledForm("")));
  const RunResult r = Run({"list", Path("form.bin")});
  EXPECT_EQ(r.status, kSfpOk) << r.err;
  EXPECT_EQ(r.out, "packed\n");
}

TEST_P(SfpFormTest, FormWithoutFileStorage) {
  TMemoryStream form;
  CompileForm("object Form1: TTestForm\n  Caption = 'Test'\nend\n", ".", {}, form);
  WriteBytes(Path("form.bin"), AsGiven(form.Bytes()));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"list", Path("form.bin")}, {"extract", Path("form.bin"), Path("out")}}) {
    const RunResult r = Run(args);
    ExpectOneLineNaming(r, Path("form.bin"));
    EXPECT_NE(r.err.find("no TFileStorage"), std::string::npos) << r.err;
  }
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"form.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Sfp, SfpFormTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithCheckValue" : "Alone");
                         });

StoredFiles FormHolderFiles() {
  return {{"holder.cpp", ReadBytes(KitFile("fixtures\\FormHolder.cpp"))},
          {"holder.rc", ReadBytes(KitFile("fixtures\\FormHolder.rc"))}};
}

// form_holder carries a text resource before its form among its RT_RCDATA resources.
TEST_F(SfpContainerTest, ExecutableWithAFormResource) {
  const std::string holder = KitFile("form_holder.exe");
  const RunResult list = Run({"list", holder});
  EXPECT_EQ(list.status, kSfpOk) << list.err;
  EXPECT_EQ(list.out, Listing("packed", FormHolderFiles()));

  const RunResult extract = Run({"extract", holder, Path("out")});
  EXPECT_EQ(extract.status, kSfpOk) << extract.err;
  ExpectFolderHolds(dir_ / "out", FormHolderFiles());
}

TEST_F(SfpContainerTest, ServicePackCarriesStelvane) {
  const RunResult list = Run({"list", ServicePackFile()});
  EXPECT_EQ(list.status, kSfpOk) << list.err;
  EXPECT_EQ(list.out,
            "packed\n" + std::to_string(fs::file_size(CarriedStelvaneFile())) + "\tStelvane.exe\n");
}

// Stored names that must not choose where extraction writes, or that Windows would
// take for another file or a device.
class SfpUnsafeName : public SfpContainerTest, public testing::WithParamInterface<std::string> {};

TEST_P(SfpUnsafeName, RefusesTheWholeExtraction) {
  const StoredFiles files = {
      {"good.txt", Text("a")}, {GetParam(), Text("b")}, {"later.txt", Text("c")}};
  WriteBytes(Path("in.sfp"), PackedContainer(files));
  EXPECT_EQ(Run({"list", Path("in.sfp")}).out, Listing("packed", files));

  const RunResult r = Run({"extract", Path("in.sfp"), Path("out")});
  ExpectOneLineNaming(r, Path("in.sfp"));
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in.sfp"}));
}

INSTANTIATE_TEST_SUITE_P(Sfp, SfpUnsafeName,
                         testing::Values("", "C:\\x", "\\x", "/x", "a\\b", "a/b", "..", "..\\x",
                                         "x\\..", "a..b", "C:x", "x:stream", "\\\\server\\share\\x",
                                         "CON", "nul.txt", "Com1", "lpt9 ", "COM0", "lpt0.txt",
                                         "CONIN$", "conout$.log", "coNIN$", "x.", "x ", "tab\there",
                                         "new\nline", "a*b", "a?b", "a|b", "a<b", "a\"b"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// The stored name is text of the system code page, which Windows reads as characters:
// where the page has the superscript digits (0xB9, 0xB2 and 0xB3 in code page 1252, two
// bytes each in UTF-8), COM and LPT with one of them name a device too.
TEST_F(SfpContainerTest, SuperscriptDeviceNamesAreRefused) {
  int tried = 0;
  for (const wchar_t* wide : {L"COM\u00B9", L"com\u00B2.txt", L"COM\u00B3", L"LPT\u00B9.log",
                              L"lpt\u00B2", L"LPT\u00B3"}) {
    // Converted with the flags that the code page takes (UTF-8 takes no default character).
    const TCodePageText converted = ToCodePage(wide);
    if (!converted.Exact) continue;  // the code page has no such character
    const std::string& name = converted.Text;
    ++tried;
    SCOPED_TRACE(name);
    WriteBytes(Path("in.sfp"), PackedContainer({{"good.txt", Text("a")}, {name, Text("b")}}));
    const RunResult r = Run({"extract", Path("in.sfp"), Path("out")});
    ExpectOneLineNaming(r, Path("in.sfp"));
    EXPECT_NE(r.err.find("the name of a device"), std::string::npos) << r.err;
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in.sfp"}));
  }
  if (GetACP() == 1252 || GetACP() == CP_UTF8) {
    EXPECT_EQ(tried, 6);
  }
  if (GetACP() == 1252) {
    EXPECT_EQ(UnsafeStoredName("COM\xB9"), "it is the name of a device");
    EXPECT_EQ(UnsafeStoredName("lpt\xB3.txt"), "it is the name of a device");
  }
  EXPECT_EQ(UnsafeStoredName("COM10"), "");
  EXPECT_EQ(UnsafeStoredName("CONSOLE"), "");
}

// A name of 255 characters is as long as a file name can be; the file is written
// through a temporary name that is not longer.
TEST_F(SfpContainerTest, ExtractsTheLongestName) {
  const std::string name = std::string(251, 'n') + ".txt";
  WriteBytes(Path("in.sfp"), PackedContainer({{name, Text("long")}}));
  const RunResult r = Run({"extract", Path("in.sfp"), Path("out")});
  EXPECT_EQ(r.status, kSfpOk) << r.err;
  EXPECT_EQ(FilesInFolder(dir_ / "out"), std::vector<std::string>({name}));
  EXPECT_EQ(ReadBytes(dir_ / "out" / name), Text("long"));
}

TEST_F(SfpContainerTest, ExtractRefusesTwoNamesForTheSameFile) {
  WriteBytes(Path("in.sfp"),
             PackedContainer({{"Readme.txt", Text("one")}, {"README.TXT", Text("two")}}));
  const RunResult r = Run({"extract", Path("in.sfp"), Path("out")});
  ExpectOneLineNaming(r, Path("in.sfp"));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in.sfp"}));
}

TEST_F(SfpContainerTest, ExtractIntoAFileFails) {
  WriteBytes(Path("in.sfp"), PackedContainer({{"notes.txt", Text("notes")}}));
  WriteBytes(Path("plain"), Text("a file"));
  const RunResult r = Run({"extract", Path("in.sfp"), Path("plain")});
  ExpectOneLineNaming(r, Path("plain\\notes.txt"));
  EXPECT_EQ(ReadBytes(Path("plain")), Text("a file"));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in.sfp", "plain"}));
}

// Damaged input of every kind that sfp reads.
struct DamagedCase {
  const char* name;
  Bytes data;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

Bytes Sound() {
  return PackedContainer(SomeFiles());
}

Bytes WithField(Bytes b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
  return b;
}

// "SFP1", count, then the first record: N, "notes.txt", L, S.
constexpr size_t kFirstNameLength = 8, kFirstPackedLength = 12 + 9, kFirstSize = 16 + 9;

// A form with one file storage component whose stored data is container.
Bytes FormWith(const Bytes& container) {
  return FormBytes()
      .Signature()
      .Object("TTestForm", "Form1")
      .End()  // the form's properties
      .Object("TFileStorage", "FileSto")
      .Binary("StoredData", container)
      .End()  // the component's properties
      .End()  // its children
      .End()  // the form's children
      .bytes();
}

// The form followed by the complement of its check value.
Bytes WithWrongCheckValue(const Bytes& form) {
  Bytes resource = WithFormCheckValue(form.data(), form.size());
  for (size_t i = form.size(); i < resource.size(); ++i) resource[i] ^= 0xFF;
  return resource;
}

class SfpDamagedInput : public SfpTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(SfpDamagedInput, FailsWithOneLineAndWritesNothing) {
  WriteBytes(Path("in"), GetParam().data);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"list", Path("in")}, {"extract", Path("in"), Path("out")}}) {
    const RunResult r = Run(args);
    ExpectOneLineNaming(r, Path("in"));
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in"})) << args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sfp, SfpDamagedInput,
    testing::Values(
        DamagedCase{"EmptyFile", {}}, DamagedCase{"SignatureOnly", Text("SFP1")},
        DamagedCase{"CutInTheFirstName", Truncated(Sound(), 14)},
        DamagedCase{"CutInTheChunks", Truncated(Sound(), 60)},
        DamagedCase{"LastByteMissing", Truncated(Sound(), Sound().size() - 1)},
        DamagedCase{"MoreRecordsThanThereAre", WithField(Sound(), 4, 5)},
        DamagedCase{"NegativeNameLength", WithField(Sound(), kFirstNameLength, 0xFFFFFFFF)},
        DamagedCase{"PackedLengthTooLarge", WithField(Sound(), kFirstPackedLength, 0x7FFFFFFF)},
        DamagedCase{"SizeOneTooLarge", WithField(Sound(), kFirstSize, 15)},
        DamagedCase{"LegacyContentsCutShort",
                    Truncated(LegacyContainer({{"a.txt", Text("contents")}}), 20)},
        DamagedCase{"FormCutShort", Truncated(FormWith(Sound()), 60)},
        DamagedCase{"FormWithWrongCheckValue", WithWrongCheckValue(FormWith(Sound()))},
        DamagedCase{"FormWithDamagedContainer", FormWith(Truncated(Sound(), 60))},
        DamagedCase{"NotAnExecutable", Text("MZ, but nothing more")}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(SfpContainerTest, HelpListsTheContainerVerbs) {
  const RunResult r = Run({"--help"});
  EXPECT_EQ(r.status, kSfpOk);
  for (const char* usage : {"create OUT FILE...", "list IN", "extract IN DIR"}) {
    EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
  }
}

TEST_F(SfpContainerTest, UsageErrors) {
  WriteBytes(Path("in.sfp"), PackedContainer({{"a.txt", Text("a")}}));
  const std::string in = Path("in.sfp"), out = Path("out");
  const std::vector<std::vector<std::string>> cases = {
      {"create", out},           {"list"},
      {"list", in, out},         {"extract", in},
      {"extract", in, out, out}, {"extract", in, ""},
      {"extract", "-x", out},
  };
  ASSERT_EQ(FilesInFolder(), std::vector<std::string>({"in.sfp"}));
  ExpectUsageErrors(cases);
}

// Paths and stored names are text of the system code page.
TEST_F(SfpContainerTest, NamesOutsideAscii) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252, not " << GetACP();
  // Built as text: the standard library would not take these bytes as the code page's.
  const std::string folder = dir_.string() + "\\";
  const std::string name = "c\x9Cur.txt";
  const std::string source = folder + name;
  HANDLE h = CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "menu", 4, &written, nullptr));
  CloseHandle(h);

  const std::string container = folder + "c\x9Cur.sfp";
  const RunResult create = Run({"create", container, source});
  EXPECT_EQ(create.status, kSfpOk) << create.err;
  const RunResult list = Run({"list", container});
  EXPECT_EQ(list.out, "packed\n4\t" + name + "\n");
  const std::string extracted = folder + "d\xE9j\xE0\\" + name;
  const RunResult extract = Run({"extract", container, folder + "d\xE9j\xE0"});
  EXPECT_EQ(extract.status, kSfpOk) << extract.err;
  EXPECT_NE(GetFileAttributesA(extracted.c_str()), INVALID_FILE_ATTRIBUTES) << extract.err;
}

// Under a double-byte code page the second byte of a character may be a backslash: it
// is part of the name, not a separator. Run with a Japanese locale by ctest.
TEST(DoubleByteCodePage, TrailByteBackslashIsPartOfTheName) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932, not " << GetACP();
  const std::string hyou = "\x95\x5C";  // a character whose trail byte is a backslash
  EXPECT_EQ(UnsafeStoredName(hyou), "");
  EXPECT_EQ(UnsafeStoredName(hyou + ".txt"), "");
  EXPECT_EQ(UnsafeStoredName(hyou + "\\x"), "it contains a folder separator");
  EXPECT_EQ(UnsafeStoredName("a\x95"), "it ends inside a double-byte character");
  // Byte 0xB9 is a katakana here, not the superscript one of code page 1252.
  EXPECT_EQ(UnsafeStoredName("COM\xB9"), "");
}

}  // namespace
