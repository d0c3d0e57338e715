// The form's lexical layer: the limits and the value tags, decided in FormLexer.h and
// FormWalk.h alone, which the form reader and the walk of tools share.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Errors.h"
#include "FormBytes.h"
#include "FormLexer.h"
#include "FormWalk.h"
#include "Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What reading gives: "" when it succeeds, else the text it raises.
std::string Outcome(const std::function<void()>& read) {
  // Only EFilerError is caught; any other exception escapes and fails the test rather than
  // becoming an outcome.
  try {
    read();
    return "";
  } catch (const EFilerError& e) {
    return e.what();
  }
}

// Tests compare against this with EXPECT_EQ, so the whole damage message must match, not just the
// part in parentheses.
std::string Damage(const std::string& what) {
  return "The form is damaged (" + what + ")";
}

// ---------------------------------------------------------------------------------
// The limits

TEST(FormLimits, CountsFitWhatTheStreamStillHolds) {
  // A count fits when it is not negative and count times itemSize is at most remaining. For
  // example, 3 strings of 4 bytes need 12 > 11. kMax times 4 is about 8.6 billion, so the product
  // must be formed without 32-bit overflow.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t count, itemSize;
    int64_t remaining;
    bool fits;
  } cases[] = {
      {0, 1, 0, true},
      {5, 1, 5, true},
      {6, 1, 5, false},
      {-1, 1, 100, false},
      {std::numeric_limits<int32_t>::min(), 1, 100, false},
      {kMax, 1, kMax, true},
      {kMax, 1, kMax - 1, false},
      // Every string of a list takes at least its 4-byte length.
      {2, kStringItemSize, 8, true},
      {3, kStringItemSize, 11, false},
      {kMax, kStringItemSize, int64_t{kMax} * 4, true},
      {kMax, kStringItemSize, int64_t{kMax} * 4 - 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountFits(c.count, c.itemSize, c.remaining), c.fits)
        << c.count << " items of " << c.itemSize << " in " << c.remaining;
  }
}

TEST(FormLimits, DepthUpToTheLimit) {
  // Depths from 0 through kMaxFormDepth (32) fit, and 33 is the first one refused.
  EXPECT_EQ(kMaxFormDepth, 32);
  EXPECT_TRUE(DepthFits(0));
  EXPECT_TRUE(DepthFits(kMaxFormDepth));
  EXPECT_FALSE(DepthFits(kMaxFormDepth + 1));
}

TEST(FormLimits, Signature) {
  // The signature is exactly the four bytes SFRM, case sensitive. Anything after them is ignored,
  // and fewer than four bytes never match.
  const struct {
    std::string data;
    bool form;
  } cases[] = {{"SFRM", true},  {"SFRM\x09TTestForm", true},
               {"SFR", false},  {"SFRX", false},
               {"sfrm", false}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(HasFormSignature(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()),
              c.form)
        << c.data;
  }
}

// ---------------------------------------------------------------------------------
// The lexer at its limits

struct LexerCase {
  // This is also the generated test name, which gtest accepts only when it is made of letters,
  // digits and underscores and is unique in the suite.
  const char* name;
  Bytes bytes;
  std::function<void(TFormLexer&)> read;
  std::string outcome;  // "" when the read succeeds
};

// Lets gtest print a failing case by its name rather than dumping its bytes and function.
void PrintTo(const LexerCase& c, std::ostream* os) {
  *os << c.name;
}

class FormLexerLimits : public testing::TestWithParam<LexerCase> {};

TEST_P(FormLexerLimits, ReadsUpToTheLimitAndRefusesBeyond) {
  // Each case reads its own bytes through a fresh stream and lexer, so no position carries over
  // between cases.
  TReadOnlyMemoryStream stream(GetParam().bytes.data(),
                               static_cast<int64_t>(GetParam().bytes.size()));
  TFormLexer lexer(stream);
  EXPECT_EQ(Outcome([&] { GetParam().read(lexer); }), GetParam().outcome);
}

const auto kReadStringLength = [](TFormLexer& l) { l.ReadStringLength(); };
const auto kReadStringCount = [](TFormLexer& l) { l.ReadStringCount(); };
// The property name passed here is the one that appears in the damage text "length of property
// Data".
const auto kReadBinaryLength = [](TFormLexer& l) { l.ReadBinaryLength("Data"); };
// These readers also check the value read, so a wrong result fails even when nothing is raised.
const auto kReadLongString = [](TFormLexer& l) { EXPECT_EQ(l.ReadLongString(), "abc"); };
const auto kReadName = [](TFormLexer& l) { EXPECT_EQ(l.ReadName(), "Name"); };

// Each limit is shown from both sides: a length equal to what is left reads, and one beyond it is
// damage. NameCutShort has a length byte of 5 before only four characters, and
// StringCountBeyondFourBytesEach has 3 strings needing 12 bytes against 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormLexerLimits,
    testing::Values(
        LexerCase{"SignatureRead", FormBytes().Signature().bytes(),
                  [](TFormLexer& l) { l.ReadSignature(); }, ""},
        LexerCase{"SignatureCutShort", FormBytes().Raw("SFR").bytes(),
                  [](TFormLexer& l) { l.ReadSignature(); }, "Not a form: the signature is missing"},
        LexerCase{"Name", FormBytes().Name("Name").bytes(), kReadName, ""},
        LexerCase{"NameCutShort", FormBytes().Byte(5).Raw("Name").bytes(), kReadName,
                  Damage("end of data")},
        LexerCase{"Int32CutShort", FormBytes().Raw("abc").bytes(),
                  [](TFormLexer& l) { l.ReadInt32(); }, Damage("end of data")},
        LexerCase{"StringAsLongAsTheRest", FormBytes().Long("abc").bytes(), kReadLongString, ""},
        LexerCase{"StringLongerThanTheRest", FormBytes().Int(4).Raw("abc").bytes(),
                  kReadStringLength, Damage("string length")},
        LexerCase{"NegativeStringLength", FormBytes().Int(-1).Raw("abc").bytes(), kReadStringLength,
                  Damage("string length")},
        LexerCase{"StringCountAtFourBytesEach", FormBytes().Int(2).Raw("12345678").bytes(),
                  kReadStringCount, ""},
        LexerCase{"StringCountBeyondFourBytesEach", FormBytes().Int(3).Raw("12345678901").bytes(),
                  kReadStringCount, Damage("string count")},
        LexerCase{"NegativeStringCount", FormBytes().Int(-2).bytes(), kReadStringCount,
                  Damage("string count")},
        LexerCase{"BinaryAsLongAsTheRest", FormBytes().Int(2).Raw("ab").bytes(), kReadBinaryLength,
                  ""},
        LexerCase{"BinaryLongerThanTheRest", FormBytes().Int(0x7FFFFFFF).Raw("ab").bytes(),
                  kReadBinaryLength, Damage("length of property Data")},
        LexerCase{"NegativeBinaryLength", FormBytes().Int(-4).Raw("abcd").bytes(),
                  kReadBinaryLength, Damage("length of property Data")}),
    [](const testing::TestParamInfo<LexerCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// The value tags

struct TagCase {
  const char* name;
  uint8_t tag;
  Bytes payload;         // the bytes of a value of this tag
  // An empty payload, as for False and True, has no last byte to cut, so its cutShort is never
  // used.
  std::string cutShort;  // what the payload without its last byte raises, if it has one
};

void PrintTo(const TagCase& c, std::ostream* os) {
  *os << c.name;
}

// Skips one value at depth 0 under the property name P, then reports through end how far the
// stream moved, so a caller can check that nothing beyond the value was read.
std::string SkipOutcome(uint8_t tag, const Bytes& bytes, int64_t* end = nullptr) {
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  TFormLexer lexer(stream);
  const std::string outcome = Outcome([&] { SkipValue(lexer, "P", tag, 0); });
  if (end) *end = stream.Position();
  return outcome;
}

class FormValueTags : public testing::TestWithParam<TagCase> {};

// The walk moves past exactly the value and leaves what follows; a value cut short is
// damage.
TEST_P(FormValueTags, SkipsExactlyTheValue) {
  const Bytes& payload = GetParam().payload;
  Bytes followed = payload;
  // The trailing 0xEE is a byte the skip must not consume; end equal to the payload size shows it
  // stopped exactly at the value's end.
  followed.push_back(0xEE);
  int64_t end = -1;
  EXPECT_EQ(SkipOutcome(GetParam().tag, followed, &end), "");
  EXPECT_EQ(end, static_cast<int64_t>(payload.size()));
  if (!payload.empty()) {
    const Bytes cut(payload.begin(), payload.end() - 1);
    EXPECT_EQ(SkipOutcome(GetParam().tag, cut), Damage(GetParam().cutShort));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTag, FormValueTags,
    testing::Values(
        TagCase{"Int32", vaInt32, FormBytes().Int(-70000).bytes(), "end of data"},
        TagCase{"False", vaFalse, {}, ""}, TagCase{"True", vaTrue, {}, ""},
        TagCase{"Ident", vaIdent, FormBytes().Name("wkLabel").bytes(), "end of data"},
        TagCase{"String", vaString, FormBytes().Long("abc").bytes(), "string length"},
        TagCase{"Binary", vaBinary, FormBytes().Long("ab").bytes(), "length of property P"},
        TagCase{"Set", vaSet, FormBytes().Name("a").Name("bc").End().bytes(), "end of data"},
        TagCase{"Strings", vaStrings, FormBytes().Int(2).Long("x").Long("").bytes(), "end of data"},
        TagCase{"Object", vaObject,
                FormBytes().Prop("Size", vaInt32).Int(8).Prop("On", vaTrue).End().bytes(),
                "end of data"}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

TEST(FormValueTags, AnyOtherTagIsDamage) {
  // Each tag outside the known ones is reported in decimal, so 0x7F appears as 127 in the message.
  for (const int tag : {0, 10, 0x7F, 0xFF}) {
    EXPECT_EQ(SkipOutcome(static_cast<uint8_t>(tag), FormBytes().Int(0).bytes()),
              Damage("unknown value tag " + std::to_string(tag)));
  }
}

// Nested objects, each one level deeper, up to the depth limit.
Bytes NestedObjects(int levels) {
  // levels objects need levels - 1 Inner properties, each opening the next object, then one End
  // per object to close them all. For 2 levels that is Prop Inner, End, End.
  FormBytes b;
  for (int i = 1; i < levels; ++i) b.Prop("Inner", vaObject);
  for (int i = 0; i < levels; ++i) b.End();
  return b.bytes();
}

TEST(FormValueTags, NestedObjectsUpToTheDepthLimit) {
  // A value of the root, at depth 0, holds properties at depth 1 and so on.
  EXPECT_EQ(SkipOutcome(vaObject, NestedObjects(kMaxFormDepth)), "");
  // kMaxFormDepth levels are skipped, and one level more is refused with nesting damage.
  EXPECT_EQ(SkipOutcome(vaObject, NestedObjects(kMaxFormDepth + 1)), Damage("nesting"));
}

}  // namespace
