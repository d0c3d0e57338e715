// A table of conversions between Windows' wide text and the code page that the test
// program runs in, checked through ToCodePage and back through FromCodePage: the suites of
// code page 1252 and of UTF-8 each hold their own table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePage.h"

struct TConversion {
  const char* What;
  std::wstring Wide;
  std::string Text;  // in the code page, '?' or U+FFFD where a character is lost
  bool Exact;
};

inline void ExpectConversions(const std::vector<TConversion>& conversions) {
  for (const TConversion& c : conversions) {
    SCOPED_TRACE(c.What);
    const TCodePageText text = ToCodePage(c.Wide);
    EXPECT_EQ(text.Text, c.Text);
    EXPECT_EQ(text.Exact, c.Exact);
    if (c.Exact) {
      EXPECT_EQ(FromCodePage(text.Text), c.Wide) << "back as it was";
    }
  }
}
