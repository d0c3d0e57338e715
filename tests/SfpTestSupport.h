// What the tests of the sfp tool share: files in a folder of each test's own, running
// the tool in-process, and test data.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SfpTool.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Random stretches of literals and runs; values below 200 give marker blocks, all
// values position blocks.
inline Bytes MixedInput(size_t n, uint32_t seed, bool allValues) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const bool run = rng() % 2 == 0;
    const size_t len = 1 + rng() % 400;
    const uint8_t fill = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < len && b.size() < n; ++i) {
      const uint32_t value = run ? fill : rng();
      b.push_back(static_cast<uint8_t>(allValues ? value : value % 200));
    }
  }
  return b;
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Each test works in a folder of its own under the system's temporary folder.
class SfpTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() /
           ("sfp_test_" + name + "_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  RunResult Run(const std::vector<std::string>& args) const {
    std::ostringstream out, err;
    const int status = RunSfp(args, out, err);
    return {status, out.str(), err.str()};
  }

  std::vector<std::string> FilesInFolder(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> FilesInFolder() const { return FilesInFolder(dir_); }

  // Each command line is a usage error: exit status 2, a word on stderr, nothing on
  // stdout, and the folder still holds exactly the files it held.
  void ExpectUsageErrors(const std::vector<std::vector<std::string>>& cases) const {
    const std::vector<std::string> before = FilesInFolder();
    for (const auto& args : cases) {
      const RunResult r = Run(args);
      std::string line;
      for (const auto& a : args) line += a + ' ';
      EXPECT_EQ(r.status, kSfpUsage) << line;
      EXPECT_EQ(r.out, "") << line;
      EXPECT_NE(r.err.find("sfp"), std::string::npos) << line << r.err;
      EXPECT_EQ(FilesInFolder(), before) << line;
    }
  }

  fs::path dir_;
};

// A failure is reported as one line on stderr that names the file.
inline void ExpectOneLineNaming(const RunResult& r, const std::string& path) {
  EXPECT_EQ(r.status, kSfpFailed);
  EXPECT_TRUE(r.out.empty()) << r.out;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.back(), '\n') << r.err;
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
}
