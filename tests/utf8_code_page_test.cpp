// ServicePack.exe's code page, UTF-8, in a test program whose manifest asks for it too:
// every character converts exactly between it and Windows' wide text, and the places that
// read the bytes of a path (the scans for separators, the letter-case fold, the log's
// device check, the help-file search, the target's long-path resolution and the shell
// folders) never split a character or match inside one, nor cut a name short for its
// length in bytes. Folders in Cyrillic, Greek and Chinese letters. Code page 1252:
// code_page_test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "CodePage.h"
#include "CodePageConversions.h"
#include "Folders.h"
#include "InstallLog.h"
#include "InstallRules.h"
#include "LetterCase.h"
#include "PathSplit.h"
#include "SysUtils.h"
#include "TargetProbes.h"
#include "TestFiles.h"
#include "UnderWine.h"

namespace {

const std::string kCyrillic = "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBB\xD0\xB2\xD0\xB5\xD0\xB9\xD0\xBD";
const std::string kGreek = "\xCE\xA3\xCF\x84\xCE\xB5\xCE\xBB\xCE\xB2\xCE\xAD\xCE\xB9\xCE\xBD";
const std::string kChinese = "\xE6\x96\xAF\xE7\x89\xB9\xE5\xB0\x94\xE9\x9F\xA6\xE6\x81\xA9";

// n times the character 'text' (UTF-8).
std::string Repeated(const std::string& text, size_t n) {
  std::string repeated;
  while (n-- > 0) repeated += text;
  return repeated;
}

// Each case in the UTF-8 code page, where the system grants it.
class Utf8CodePage : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoUtf8(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  }
};

TEST_F(Utf8CodePage, EveryCharacterConvertsExactly) {
  ExpectConversions({
      {"a letter of 1252", L"C:\\Caf\u00E9", "C:\\Caf\xC3\xA9", true},
      {"Cyrillic", L"\u0421\u0442\u0435\u043B\u0432\u0435\u0439\u043D", kCyrillic, true},
      {"Greek", L"\u03A3\u03C4\u03B5\u03BB\u03B2\u03AD\u03B9\u03BD", kGreek, true},
      {"Chinese", L"\u65AF\u7279\u5C14\u97E6\u6069", kChinese, true},
      {"a fullwidth S", L"\uFF33telvane.exe", "\xEF\xBC\xB3telvane.exe", true},
      // Half of a surrogate pair is no character.
      {"a lone surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b",
       "a\xEF\xBF\xBD"
       "b",
       false},
  });
}

TEST_F(Utf8CodePage, NoByteOfACharacterStandsForASeparator) {
  // UTF-8 is no double-byte code page: a backslash after any byte is a separator.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string path = std::string(1, static_cast<char>(byte)) + "\\x";
    EXPECT_EQ(CharacterLength(path, 0), 1u) << byte;
    EXPECT_EQ(FileNameStart(path, "\\:"), 2u) << byte;
  }
  for (const std::string& folder : {kCyrillic, kGreek, kChinese}) {
    const std::string path = "C:\\" + folder + "\\" + folder + ".exe";
    EXPECT_EQ(ExtractFilePath(path), "C:\\" + folder + "\\");
    EXPECT_EQ(ExtractFileName(path), folder + ".exe");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\" + folder), "C:\\" + folder + "\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\" + folder + "\\"), "C:\\" + folder + "\\");
  }
}

TEST_F(Utf8CodePage, LetterCaseFoldChangesNoByteOfOtherLetters) {
  for (const std::string& folder : {kCyrillic, kGreek, kChinese}) {
    EXPECT_EQ(UpperCaseLetters("c:\\" + folder + "\\stelvane.exe"),
              "C:\\" + folder + "\\STELVANE.EXE");
    EXPECT_TRUE(IsStelvaneExe("C:\\" + folder + "\\stelvane.EXE"));
  }
  // A fullwidth S is no S.
  EXPECT_FALSE(IsStelvaneExe("C:\\inst\\\xEF\xBC\xB3telvane.exe"));
}

TEST_F(Utf8CodePage, DevicesAreKnownByTheirNamesInUtf8) {
  const std::string longExtension = "." + Repeated(kCyrillic, 20);  // 320 bytes
  const struct {
    std::string name;
    bool device;
  } cases[] = {
      {"COM\xC2\xB9", true},  // COM and a superscript one
      {"lpt\xC2\xB3.log", true},
      {"NUL" + longExtension, true},
      {"COM\xC2\xB9" + longExtension, true},
      {kCyrillic + ".log", false},
      {"COM\xC2\xB9\xC2\xB9", false},
      {"CON" + kCyrillic, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
    EXPECT_EQ(NamesADevice("C:\\" + kGreek + "\\" + c.name), c.device) << c.name;
  }
}

// The names of the help files in folder, as ListFolder gives them, sorted.
std::vector<std::string> HelpFiles(const std::string& folder) {
  std::vector<std::string> listed;
  const std::string text = ListFolder(folder, "*.chm", false);
  for (size_t start = 0; !text.empty() && start <= text.size();) {
    const size_t end = std::min(text.find("\r\n", start), text.size());
    listed.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

// Makes an empty file through the wide call: Wine cuts an ANSI path short at 260 bytes,
// where Windows counts its characters.
void MakeFile(const std::string& path) {
  const TOwnedHandle file(CreateFileW(FromCodePage(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << path;
}

TEST_F(Utf8CodePage, HelpFilesInAnyScriptAreListed) {
  TempFolder temp;
  for (const std::string& folder : {kCyrillic, kGreek, kChinese}) {
    SCOPED_TRACE(folder);
    const std::string installation = temp.Subfolder(folder);
    EXPECT_TRUE(FolderIsEmpty(installation));
    // 244 bytes, about the most that a Linux file system holds in a name.
    std::vector<std::string> names = {folder + ".chm", Repeated("\xE6\x96\xAF", 80) + ".chm"};
    for (const std::string& name : names) ASSERT_NO_FATAL_FAILURE(MakeFile(installation + name));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(HelpFiles(installation), names);
    EXPECT_FALSE(FolderIsEmpty(installation));
  }
}

// A name of more than 259 bytes in UTF-8 does not fit the buffer of the ANSI search,
// which leaves it out; Windows' file systems hold names of 255 characters.
TEST_F(Utf8CodePage, HelpFileWithANameLongerThanTheAnsiSearchsBufferIsListed) {
  if (UnderWine()) GTEST_SKIP() << "the Linux file system under Wine holds 255 bytes a name";
  TempFolder temp;
  const std::string installation = temp.Subfolder(kChinese);
  const std::string name = Repeated("\xE6\x96\xAF", 200) + ".chm";  // 604 bytes
  ASSERT_NO_FATAL_FAILURE(MakeFile(installation + name));
  EXPECT_EQ(HelpFiles(installation), std::vector<std::string>({name}));
  EXPECT_FALSE(FolderIsEmpty(installation));
}

TEST_F(Utf8CodePage, TargetResolvesToItsFullLongPath) {
  TempFolder temp;
  for (const std::string& folder : {kCyrillic, kGreek, kChinese}) {
    SCOPED_TRACE(folder);
    const std::string installation = temp.Subfolder(folder);
    const std::string target = installation + "Stelvane.exe";
    WriteAll(target, std::string("MZ"));
    {
      const WorkingDirectory inside(installation);
      EXPECT_EQ(FullTargetPath("Stelvane.exe"), target);
      EXPECT_EQ(FullTargetPath(".\\Stelvane.exe."), target);
    }
    std::string shortName(GetShortPathNameA(target.c_str(), nullptr, 0), '\0');
    shortName.resize(
        GetShortPathNameA(target.c_str(), shortName.data(), static_cast<DWORD>(shortName.size())));
    ASSERT_FALSE(shortName.empty());
    EXPECT_EQ(FullTargetPath(shortName), target) << shortName;
  }
}

// The current user's shell folders, where the file storage puts files when its settings
// name one: a value in other letters is read in UTF-8. "Personal" is set for the test and
// put back afterwards.
TEST_F(Utf8CodePage, ShellFoldersInOtherLettersAreReadInUtf8) {
  const char* const key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  HKEY opened;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FromCodePage(key).c_str(), 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> shellFolders(
      opened, &RegCloseKey);
  std::wstring former(1024, L'\0');
  DWORD size = static_cast<DWORD>(former.size() * sizeof(wchar_t));
  DWORD type = REG_SZ;
  const bool existed =
      RegQueryValueExW(opened, L"Personal", nullptr, &type, reinterpret_cast<BYTE*>(former.data()),
                       &size) == ERROR_SUCCESS;
  const std::wstring documents = FromCodePage("C:\\users\\Public\\" + kCyrillic);
  ASSERT_EQ(RegSetValueExW(opened, L"Personal", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(documents.c_str()),
                           static_cast<DWORD>((documents.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(ResolveExtractFolder(tdMyDocuments, kGreek),
            "C:\\users\\Public\\" + kCyrillic + "\\" + kGreek + "\\");
  if (existed) {
    RegSetValueExW(opened, L"Personal", 0, type, reinterpret_cast<const BYTE*>(former.data()),
                   size);
  } else {
    RegDeleteValueW(opened, L"Personal");
  }
}

}  // namespace
