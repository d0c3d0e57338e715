// Text between the program's code page and Windows' wide text, through the system's own
// conversions, in code page 1252: a Western Windows before 10 1903, where Cyrillic, Greek
// and Chinese letters have no place. What does not convert exactly is marked, and never
// replaced by a look-alike. The same in UTF-8: utf8_code_page_test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CodePage.h"
#include "CodePageConversions.h"
#include "UnderWine.h"

namespace {

// The cases run where the program runs in code page 1252: under Wine, whose session's
// language pins it (elsewhere a failure of the session), and on a Western Windows before
// 10 1903; another Windows has another code page.
class CodePage1252 : public testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 1252 && !UnderWine()) {
      GTEST_SKIP() << "this Windows runs programs in code page " << GetACP()
                   << ", not in 1252 (that of a Western Windows)";
    }
    ASSERT_EQ(GetACP(), 1252u) << "the language of the Wine session pins it";
  }
};

const std::vector<TConversion> kConversions = {
    {"plain letters", L"C:\\Program Files\\Stelvane\\Stelvane.exe",
     "C:\\Program Files\\Stelvane\\Stelvane.exe", true},
    {"a letter of 1252", L"C:\\Caf\u00E9\\Stelvane.exe", "C:\\Caf\xE9\\Stelvane.exe", true},
    {"Cyrillic", L"C:\\\u0421\u0442\u0435\u043B\\Stelvane.exe", "C:\\????\\Stelvane.exe", false},
    {"Greek", L"C:\\\u03A3\u03C4\u03B5\\Stelvane.exe", "C:\\???\\Stelvane.exe", false},
    {"Chinese", L"C:\\\u65AF\u7279\\Stelvane.exe", "C:\\??\\Stelvane.exe", false},
    // Best fit would make these "Stelvane.exe" and a quote that ends an argument.
    {"a fullwidth S", L"C:\\inst\\\uFF33telvane.exe", "C:\\inst\\?telvane.exe", false},
    {"a fullwidth quotation mark", L"/target=C:\\inst\uFF02\\Stelvane.exe",
     "/target=C:\\inst?\\Stelvane.exe", false},
    // Half of a surrogate pair is no character.
    {"a lone surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a?b", false},
    {"nothing", L"", "", true},
};

TEST_F(CodePage1252, ToCodePageKeepsWhatTheCodePageHoldsAndMarksWhatItLoses) {
  ExpectConversions(kConversions);
}

}  // namespace
