// The payload's stand-ins as the build made them, and the tool that fills them.
#include "Payload.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiDriver.h"
#include "KitFiles.h"
#include "LittleEndian.h"
#include "PeImage.h"

namespace {

constexpr size_t kNewSize = 2388480;  // Stelvane.exe 4.0 SP3
// The sizes of Stelvane.exe 4.0 that the updater accepts.
constexpr size_t kAcceptedMin = 2250000;
constexpr size_t kAcceptedMax = 2400000;

// Reads the whole file as bytes. A file that cannot be opened adds a non-fatal failure and yields
// an empty vector, so the caller's test goes on. The extra parentheses keep the first argument
// from being parsed as a declaration.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE here returns only from WriteFile, not from the calling test.
  ASSERT_TRUE(out.flush()) << path;
}

// ---------------------------------------------------------------------------------
// The stand-ins of both versions.

std::string NewProgramFile() {
  return KitFile("stelvane_new.exe");
}

// One parameter of StandinTest. `payload` must start with the bytes of `program` and be strictly
// longer.
struct Standin {
  const char* name;
  std::string payload;  // the filled stand-in
  std::string program;  // the program it starts with
  const char* text;     // what it shows when run
};

const Standin kStandins[] = {
    {"New", StandinStelvaneFile(), NewProgramFile(), "Stelvane 4.0 SP3"},
    {"Old", OldStelvaneFile(), KitFile("stelvane_old.exe"), "Stelvane 4.0"},
};

void PrintTo(const Standin& standin, std::ostream* os) {
  *os << standin.name;
}

class StandinTest : public testing::TestWithParam<Standin> {};

TEST_P(StandinTest, IsItsProgramFilledReproducibly) {
  const std::vector<uint8_t> payload = ReadFile(GetParam().payload);
  const std::vector<uint8_t> program = ReadFile(GetParam().program);
  // Checked first so that std::equal over the program's range stays inside the payload.
  ASSERT_LT(program.size(), payload.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), payload.begin()));
  // Filling the same program to the same size again must give the same bytes, so the filler's
  // output depends on nothing but these two inputs.
  EXPECT_TRUE(MakePayload(program, payload.size()) == payload);
}

TEST_P(StandinTest, ShowsItsVersionInAMessageBox) {
  gui::TProgram stelvane(GetParam().payload);
  ASSERT_TRUE(stelvane.Started()) << stelvane.StartError();
  // Waits for a message box of the started process only, so another window with the same title is
  // not taken.
  const HWND box = gui::WaitForMessageBox("Stelvane", stelvane.Id());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(gui::MessageBoxText(box), GetParam().text);
  gui::PressButton(box, IDOK);
  EXPECT_EQ(stelvane.WaitForExit(), 0u);
}

// The generator names the instances after `name`, giving the suffixes New and Old.
INSTANTIATE_TEST_SUITE_P(Versions, StandinTest, testing::ValuesIn(kStandins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StandinSizes, NewHasTheReleaseSizeAndOldIsAnotherAcceptedSize) {
  const size_t newSize = ReadFile(StandinStelvaneFile()).size();
  const size_t oldSize = ReadFile(OldStelvaneFile()).size();
  EXPECT_EQ(newSize, kNewSize);
  EXPECT_GE(oldSize, kAcceptedMin);
  EXPECT_LE(oldSize, kAcceptedMax);
  // The old size differs from the release size, so the two versions cannot be told apart by the
  // wrong rule.
  EXPECT_NE(oldSize, newSize);
}

// A packer cuts its input into blocks; the filler must give it blocks that hold every
// byte value (machine code) and blocks that lack some (data), and long runs.
TEST(StandinContent, HasCodeBlocksDataBlocksAndLongRuns) {
  const std::vector<uint8_t> payload = ReadFile(StandinStelvaneFile());
  constexpr size_t kBlock = 65533;
  int fullBlocks = 0, partialBlocks = 0;
  // The file is cut into blocks of kBlock bytes. The last block may be shorter, as `end` is
  // clamped to the file's size.
  for (size_t start = 0; start < payload.size(); start += kBlock) {
    std::array<bool, 256> seen = {};
    const size_t end = std::min(payload.size(), start + kBlock);
    for (size_t i = start; i < end; ++i) seen[payload[i]] = true;
    // A block counts as full only when all 256 byte values appear in it.
    const bool all = std::find(seen.begin(), seen.end(), false) == seen.end();
    ++(all ? fullBlocks : partialBlocks);
  }
  size_t longestZeros = 0, longestOther = 0;
  // Each pass covers one run of equal bytes, and `i = j` starts the next pass at the first
  // differing byte. For 00 00 07 the runs are (00, 2) and (07, 1), so longestZeros is 2 and
  // longestOther is 1.
  for (size_t i = 0, j; i < payload.size(); i = j) {
    for (j = i; j < payload.size() && payload[j] == payload[i];) ++j;
    size_t& longest = payload[i] == 0 ? longestZeros : longestOther;
    longest = std::max(longest, j - i);
  }
  EXPECT_GE(fullBlocks, 10);
  EXPECT_GE(partialBlocks, 2);
  EXPECT_GE(longestZeros, 16384u);
  EXPECT_GE(longestOther, 4096u);
}

// ---------------------------------------------------------------------------------
// The filler's refusals.

std::vector<uint8_t> Program() {
  return ReadFile(NewProgramFile());
}

// Where the PE signature lies in the program's file.
size_t HeaderOffset(const std::vector<uint8_t>& image) {
  return TPeImage(image.data(), image.size(), TPeLayout::File).HeaderOffset();
}

// The image with the code flag of every section cleared.
std::vector<uint8_t> WithoutCode(std::vector<uint8_t> image) {
  // `pe` reads through `image`'s own buffer, which keeps its size while flags are cleared, so each
  // section's header pointer stays valid.
  const TPeImage pe(image.data(), image.size(), TPeLayout::File);
  for (size_t i = 0; i < pe.SectionCount(); ++i) {
    // The section header ends in its Characteristics.
    const size_t flags = static_cast<size_t>(pe.Section(i).Header() - image.data()) + 36;
    PutLE32(image.data() + flags, GetLE32(image.data() + flags) & ~kPeSectionCode);
  }
  return image;
}

struct BadProgram {
  const char* name;
  // A plain function pointer works because the captureless lambdas below convert to it. Each test
  // builds its input anew.
  std::vector<uint8_t> (*make)();
};

const BadProgram kBadPrograms[] = {
    {"Empty", [] { return std::vector<uint8_t>(); }},
    {"Text", [] { return std::vector<uint8_t>(4096, 'x'); }},
    {"CutAfterMz",
     [] {
       return std::vector<uint8_t>{'M', 'Z', 0, 0};
     }},
    {"HeaderBeyondEnd",
     [] {
       std::vector<uint8_t> image = Program();
       // 0x3C is the DOS header's offset of the PE header. This value places that header beyond
       // the file's end.
       PutLE32(image.data() + 0x3C, 0x007F7F7F);  // e_lfanew
       return image;
     }},
    {"NoPeSignature",
     [] {
       std::vector<uint8_t> image = Program();
       // Overwrites the first byte of the signature.
       image[HeaderOffset(image)] = 'X';
       return image;
     }},
    {"CutInSectionTable",
     [] {
       std::vector<uint8_t> image = Program();
       // Keeps the signature, the 20-byte file header and 6 bytes of the optional header, so the
       // file ends before the section table.
       image.resize(HeaderOffset(image) + 30);
       return image;
     }},
    {"NoCodeSection", [] { return WithoutCode(Program()); }},
};

void PrintTo(const BadProgram& program, std::ostream* os) {
  *os << program.name;
}

class BadProgramTest : public testing::TestWithParam<BadProgram> {};

TEST_P(BadProgramTest, IsRefused) {
  // The size is large enough for any of these inputs, so a throw comes from the program and not
  // from the size.
  EXPECT_THROW(MakePayload(GetParam().make(), kNewSize), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Programs, BadProgramTest, testing::ValuesIn(kBadPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakePayload, RefusesASizeBelowTheProgram) {
  const std::vector<uint8_t> program = Program();
  EXPECT_THROW(MakePayload(program, program.size() - 1), std::runtime_error);
  // A size equal to the program's gives the program unchanged, with no filling.
  EXPECT_EQ(MakePayload(program, program.size()), program);
}

// ---------------------------------------------------------------------------------
// The tool: on failure its output stays as it was.

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps concurrent runs apart. A folder left from an earlier run of the same id
    // is reused, since the result of CreateDirectoryA is not checked.
    folder_ = std::string(temp) + "payload_test_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    output_ = folder_ + "\\Stelvane.exe";
  }
  void TearDown() override {
    DeleteFileA(output_.c_str());
    // The `.tmp` name beside the output is removed too. RemoveDirectoryA then succeeds only if
    // nothing else is left.
    DeleteFileA((output_ + ".tmp").c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  DWORD Run(const std::string& program, const std::string& size) {
    // The paths are quoted and the size is passed as given, so malformed sizes reach the tool's
    // own parsing.
    gui::TProgram tool(KitFile("mkpayload.exe"),
                       "\"" + program + "\" " + size + " \"" + output_ + "\"");
    EXPECT_TRUE(tool.Started()) << tool.StartError();
    return tool.WaitForExit();
  }

  std::string folder_;
  std::string output_;
};

TEST_F(ToolTest, WritesTheExactSize) {
  ASSERT_EQ(Run(NewProgramFile(), "100000"), 0u);
  EXPECT_EQ(ReadFile(output_), MakePayload(Program(), 100000));
  // The folder holds only the output, so no temporary file remains after success.
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"Stelvane.exe"});
}

TEST_F(ToolTest, LeavesTheOutputAsItWasOnFailure) {
  const std::string missing = folder_ + "\\missing.exe";
  const struct {
    std::string program;
    std::string size;
  } kCases[] = {
      {NewProgramFile(), "1000"},  // smaller than the program
      {NewProgramFile(), "0"},           {NewProgramFile(), "-5"}, {NewProgramFile(), "12x"},
      {NewProgramFile(), "99999999999"}, {missing, "100000"},
  };
  const std::vector<uint8_t> before = {'o', 'l', 'd'};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program + " " + c.size);
    // Each case first restores the earlier output, so a case is judged only on what that run left.
    WriteFile(output_, before);
    EXPECT_EQ(Run(c.program, c.size), 1u);
    EXPECT_EQ(ReadFile(output_), before);
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"Stelvane.exe"});
  }
}

}  // namespace
