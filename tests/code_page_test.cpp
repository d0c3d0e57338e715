// Text between the program's code page and Windows' wide text, through the system's own
// conversions: built once as a program of code page 1252 (a Western Windows before 10
// 1903, where Cyrillic, Greek and Chinese letters have no place) and once with the UTF-8
// code page in its manifest (utf8_code_page_test), as ServicePack.exe runs on Windows 10
// 1903 and later. CODE_PAGE names the code page that the build runs in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CodePage.h"
#include "UnderWine.h"

namespace {

TEST(CodePage, TheProgramRunsInTheCodePageOfItsBuild) {
  if (CODE_PAGE == CP_UTF8) {
    if (const std::string why = WhyNoUtf8(); !why.empty()) GTEST_SKIP() << why;
  }
  ASSERT_EQ(GetACP(), static_cast<UINT>(CODE_PAGE));
}

// A wide text, and what it becomes in code page 1252 and in UTF-8; exact where nothing
// was lost or approximated.
struct TConversion {
  const char* What;
  std::wstring Wide;
  std::string In1252;
  bool Exact1252;
  std::string InUtf8;
  bool ExactUtf8;
};

const TConversion kConversions[] = {
    {"plain letters", L"C:\\Program Files\\Stelvane\\Stelvane.exe",
     "C:\\Program Files\\Stelvane\\Stelvane.exe", true, "C:\\Program Files\\Stelvane\\Stelvane.exe",
     true},
    {"a letter of 1252", L"C:\\Caf\u00E9\\Stelvane.exe", "C:\\Caf\xE9\\Stelvane.exe", true,
     "C:\\Caf\xC3\xA9\\Stelvane.exe", true},
    {"Cyrillic", L"C:\\\u0421\u0442\u0435\u043B\\Stelvane.exe", "C:\\????\\Stelvane.exe", false,
     "C:\\\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBB\\Stelvane.exe", true},
    {"Greek", L"C:\\\u03A3\u03C4\u03B5\\Stelvane.exe", "C:\\???\\Stelvane.exe", false,
     "C:\\\xCE\xA3\xCF\x84\xCE\xB5\\Stelvane.exe", true},
    {"Chinese", L"C:\\\u65AF\u7279\\Stelvane.exe", "C:\\??\\Stelvane.exe", false,
     "C:\\\xE6\x96\xAF\xE7\x89\xB9\\Stelvane.exe", true},
    // Best fit would make these "Stelvane.exe" and a quote that ends an argument.
    {"a fullwidth S", L"C:\\inst\\\uFF33telvane.exe", "C:\\inst\\?telvane.exe", false,
     "C:\\inst\\\xEF\xBC\xB3telvane.exe", true},
    {"a fullwidth quotation mark", L"/target=C:\\inst\uFF02\\Stelvane.exe",
     "/target=C:\\inst?\\Stelvane.exe", false, "/target=C:\\inst\xEF\xBC\x82\\Stelvane.exe", true},
    // Half of a surrogate pair is no character in any code page.
    {"a lone surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a?b", false,
     "a\xEF\xBF\xBD"
     "b",
     false},
    {"nothing", L"", "", true, "", true},
};

TEST(CodePage, ToCodePageKeepsWhatTheCodePageHoldsAndMarksWhatItLoses) {
  const bool utf8 = GetACP() == CP_UTF8;
  for (const TConversion& c : kConversions) {
    SCOPED_TRACE(c.What);
    const TCodePageText text = ToCodePage(c.Wide);
    EXPECT_EQ(text.Text, utf8 ? c.InUtf8 : c.In1252);
    EXPECT_EQ(text.Exact, utf8 ? c.ExactUtf8 : c.Exact1252);
  }
}

TEST(CodePage, WhatConvertsExactlyComesBackAsItWas) {
  const bool utf8 = GetACP() == CP_UTF8;
  for (const TConversion& c : kConversions) {
    SCOPED_TRACE(c.What);
    if (!(utf8 ? c.ExactUtf8 : c.Exact1252)) continue;
    EXPECT_EQ(FromCodePage(ToCodePage(c.Wide).Text), c.Wide);
  }
}

}  // namespace
