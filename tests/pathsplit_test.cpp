// The one path splitter: where a file name starts for each caller's separators, and on
// Windows under a double-byte code page, that a trail byte with the value of a
// backslash is no separator (the DoubleByteCodePage cases, run once more under code
// page 932).
#include <gtest/gtest.h>

#include <string>

#include "PathSplit.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(FileNameStart, AfterTheLastSeparatorOfTheCallersSet) {
  const struct {
    std::string path;
    const char* separators;
    size_t start;
  } cases[] = {
      {"", "\\:", 0},
      {"name.exe", "\\:", 0},
      {"C:\\Stelvane\\Stelvane.exe", "\\:", 12},
      {"C:name.exe", "\\:", 2},
      {"C:\\", "\\:", 3},
      {"\\\\server\\share\\", "\\:", 15},
      {"a/b\\c", "\\:", 4},  // a slash is no separator of this set
      {"a/b\\c", "/", 2},    // nor a backslash of this one
      {"a/b\\c", "/\\", 4},
      {"C:a/b", "\\/:", 4},
      {std::string("a\0b\\c", 5), "\\:", 4},
      {std::string("a\\b\0c", 5), "\\:", 2},  // a NUL byte is never a separator
      {"/work/resources/form.txt", "/", 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameStart(c.path, c.separators), c.start) << c.path << " | " << c.separators;
  }
}

TEST(CharacterLength, OneByteForPlainText) {
  const std::string text = "a\\:/b";
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(CharacterLength(text, i), 1u) << i;
}

TEST(EndsInsideCharacter, NeverForPlainText) {
  for (const std::string text : {"", "a", "a\\", "name.exe"}) {
    EXPECT_FALSE(EndsInsideCharacter(text)) << text;
  }
}

#ifdef _WIN32

TEST(DoubleByteCodePage, TrailByteBackslashIsNoSeparator) {
  if (!IsDBCSLeadByte(0x95)) GTEST_SKIP() << "the system code page is single-byte";
  const std::string hyou = "\x95\x5C";  // a character whose trail byte is a backslash
  const struct {
    std::string path;
    size_t start;
  } cases[] = {
      {"C:\\" + hyou + "x", 3},
      {"C:\\" + hyou + "\\x", 6},
      {hyou, 0},
      {hyou + hyou + "\\", 5},
      {"C:\\" + hyou, 3},
      {"\x95", 0},  // a lead byte at the end stands alone
      {"a\\\x95", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameStart(c.path, "\\:"), c.start) << c.path;
    EXPECT_EQ(FileNameStart(c.path, "\\/:"), c.start) << c.path;
  }
  EXPECT_EQ(CharacterLength(hyou, 0), 2u);
  EXPECT_EQ(CharacterLength("\x95", 0), 1u);
}

TEST(DoubleByteCodePage, EndsInsideCharacterOnlyAfterALoneLeadByte) {
  if (!IsDBCSLeadByte(0x95)) GTEST_SKIP() << "the system code page is single-byte";
  const std::string hyou = "\x95\x5C";
  const struct {
    std::string text;
    bool inside;
  } cases[] = {
      {"\x95", true},      {"a\x95", true},        {hyou + "\x95", true},
      {hyou, false},       {"\x95" + hyou, false},  // 95 95 pairs up; the 5C after it stands alone
      {"a" + hyou, false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsInsideCharacter(c.text), c.inside) << c.text;
}

#endif

}  // namespace
