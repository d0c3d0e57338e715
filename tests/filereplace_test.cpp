// Whole-file replacement through a temporary sibling, on real files in a folder of
// each test's own (natively and under Wine).
#include "FileReplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "TestFiles.h"
#else
#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr uint32_t kNotFound = ERROR_FILE_NOT_FOUND;
constexpr uint32_t kNoFolder = ERROR_PATH_NOT_FOUND;
#else
constexpr uint32_t kNotFound = ENOENT;
constexpr uint32_t kNoFolder = ENOENT;
#endif

class FileReplace : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / (std::string("filereplace-") + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string PathOf(const std::string& name) const { return (folder / name).string(); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder;
};

TEST_F(FileReplace, ReplacesAnExistingFileAndLeavesNothingBeside) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old contents, longer than the new ones");
  const std::string data = "new";
  EXPECT_EQ(ReplaceFileContents(target, data.data(), data.size()), 0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}

TEST_F(FileReplace, CreatesAMissingFileUnlessTheTargetMustExist) {
  const std::string data(70000, 'x');
  EXPECT_EQ(ReplaceFileContents(PathOf("made.bin"), data.data(), data.size()), 0u);
  EXPECT_EQ(Contents(PathOf("made.bin")), data);

  EXPECT_EQ(ReplaceFileContents(PathOf("gone.bin"), data.data(), data.size(),
                                TReplaceMode::ReplaceExisting),
            kNotFound);
  EXPECT_EQ(Names(), std::vector<std::string>{"made.bin"});
}

TEST_F(FileReplace, AnEmptyFileIsWritten) {
  const std::string target = PathOf("empty");
  Write(target, "something");
  EXPECT_EQ(ReplaceFileContents(target, nullptr, 0), 0u);
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(FileReplace, AMissingFolderIsAFailureAndNothingIsCreated) {
  const std::string data = "x";
  EXPECT_EQ(ReplaceFileContents((folder / "missing" / "file").string(), data.data(), data.size()),
            kNoFolder);
  EXPECT_TRUE(Names().empty());
}

TEST_F(FileReplace, TheLongestFileNameIsReplaced) {
  const std::string target = PathOf(std::string(255, 'n'));
  Write(target, "old");
  EXPECT_EQ(ReplaceFileContents(target, "new", 3), 0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names().size(), 1u);
}

TEST(TemporarySiblingName, IsNoLongerThanTheTargetsNameFromEightCharactersOn) {
  const struct {
    size_t nameLength;
    uint32_t attempt;
    const char* name;
  } cases[] = {
      {1, 0x1234, "~sp4.tmp"},     {8, 0xABC, "~spc.tmp"},        {9, 0xABC, "~spbc.tmp"},
      {12, 0x1234, "~sp1234.tmp"}, {255, 0x12345, "~sp2345.tmp"}, {11, 0x5, "~sp0005.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TemporarySiblingName(c.nameLength, c.attempt), c.name) << c.nameLength;
  }
}

#ifdef _WIN32
// A target that another program holds open for a moment, sharing reading and writing as
// a virus scanner does, is replaced once it lets go.
TEST_F(FileReplace, TargetInUseForAMomentIsReplacedOnceFree) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  HeldFile scanner(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  std::thread release([&scanner] {
    Sleep(kInUseWaitMilliseconds / 3);
    scanner.Close();
  });
  EXPECT_EQ(ReplaceFileContents(target, "new", 3), 0u);
  release.join();
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}

// Held for good, the target keeps its contents and nothing is left beside it.
TEST_F(FileReplace, TargetInUseForGoodStaysAsItWas) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  {
    HeldFile scanner(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(ReplaceFileContents(target, "new", 3), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}
#else
// Every temporary name that a short target can get is taken, some by dangling links
// into another folder: nothing is written through them and the links stay links.
TEST_F(FileReplace, NeverWritesThroughAPlantedLink) {
  const fs::path outside = folder / "outside";
  fs::create_directory(outside);
  const std::string target = PathOf("t");
  for (uint32_t digit = 0; digit < 16; ++digit) {
    const std::string name = TemporarySiblingName(1, digit);
    if (digit % 2) {
      fs::create_symlink(outside / name, folder / name);
    } else {
      Write(PathOf(name), "taken");
    }
  }
  EXPECT_EQ(ReplaceFileContents(target, "data", 4), static_cast<uint32_t>(EEXIST));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(target));

  fs::remove(folder / TemporarySiblingName(1, 3));  // one link goes: its name is free again
  EXPECT_EQ(ReplaceFileContents(target, "data", 4), 0u);
  EXPECT_EQ(Contents(target), "data");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_TRUE(fs::is_empty(outside));
  for (uint32_t digit = 1; digit < 16; digit += 2) {
    if (digit != 3) EXPECT_TRUE(fs::is_symlink(folder / TemporarySiblingName(1, digit)));
  }
}
#endif

}  // namespace
