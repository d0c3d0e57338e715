/*
 * Reads the XML report that GoogleTest writes into counts of passed, failed and skipped cases,
 * without a full XML parser. TTagReader walks the text one tag at a time and skips CDATA, comments
 * and declarations, so text inside them is never taken for a tag; attribute values are decoded by
 * Unescaped and AppendUtf8. ReadSuiteResults pulls tags from the reader and keeps the state of the
 * one case that is open, settling it when the case closes. Any damage the reader meets, a report
 * that never closes its testsuites element, or a case left open gives no results at all.
 */
#include "TestResults.h"

#include <cstdint>
#include <map>

namespace {

// One tag of the report: its name ("testcase", "/testcase") and attributes, and whether
// it closes itself ("<.../>").
struct TTag {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  bool SelfClosing = false;
};

// Encodes one code point as UTF-8 in one to four bytes. For example, 0xE9 is below 0x800, so it
// becomes 0xC0|0x03 = 0xC3 and then 0x80|0x29 = 0xA9. Unescaped never passes a value above
// 0x10FFFF.
void AppendUtf8(uint32_t code, std::string& text) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// An attribute's value with its references replaced; none when a reference is not one
// of XML's.
std::optional<std::string> Unescaped(const std::string& value) {
  static const std::map<std::string, char> kNamed = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string text;
  for (size_t i = 0; i < value.size();) {
    if (value[i] != '&') {
      text += value[i++];
      continue;
    }
    // A reference ends at the next ';' in the value; a value such as "X&amp" has none, so it is
    // damaged.
    const size_t end = value.find(';', i);
    if (end == std::string::npos) return std::nullopt;
    const std::string name = value.substr(i + 1, end - i - 1);
    i = end + 1;
    if (const auto named = kNamed.find(name); named != kNamed.end()) {
      text += named->second;
      continue;
    }
    // digits is the length of the prefix: 2 for "#x" or "#X", and 1 for "#". The limit of six
    // digits keeps the code far below the range of uint32_t. For example, "#x4E2D" gives 0x4E2D,
    // and "#1234567" has seven digits and is refused. A lone "#x" is not taken as hex, so its 'x'
    // then fails as a decimal digit.
    const bool hex = name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X');
    const size_t digits = hex ? 2 : 1;
    if (name.size() <= digits || name[0] != '#' || name.size() - digits > 6) return std::nullopt;
    uint32_t code = 0;
    for (size_t d = digits; d < name.size(); ++d) {
      const char c = name[d];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      code = code * (hex ? 16 : 10) + digit;
    }
    // The value is past Unicode's last code point, as in "&#x110000;".
    if (code > 0x10FFFF) return std::nullopt;
    AppendUtf8(code, text);
  }
  return text;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the tags of a report one after another, passing over text, CDATA sections,
// comments and declarations.
class TTagReader {
 public:
  explicit TTagReader(const std::string& xml) : FXml(xml) {}

  // The next tag; none at the end of the text, and when the text is damaged (Damaged()).
  std::optional<TTag> Next() {
    for (;;) {
      const size_t open = FXml.find('<', FAt);
      if (open == std::string::npos) return std::nullopt;
      FAt = open;
      // A CDATA section in a failure can hold "</testcase>" or "<these>", which would otherwise be
      // read as tags.
      if (Skip("<![CDATA[", "]]>") || Skip("<!--", "-->") || Skip("<?", "?>")) {
        if (FDamaged) return std::nullopt;
        continue;
      }
      return ReadTag();
    }
  }
  bool Damaged() const { return FDamaged; }

 private:
  // Passes over a construct that begins at FAt with start and ends with end.
  bool Skip(const char* start, const char* end) {
    // When fewer characters than the marker remain, compare does not match, so a cut-off marker
    // falls through to ReadTag, which fails at the end of the text.
    if (FXml.compare(FAt, std::char_traits<char>::length(start), start) != 0) return false;
    const size_t close = FXml.find(end, FAt);
    if (close == std::string::npos) {
      FDamaged = true;
      FAt = FXml.size();
    } else {
      FAt = close + std::char_traits<char>::length(end);
    }
    return true;
  }

  // Moving FAt to the end makes every later Next return none as well.
  std::optional<TTag> Fail() {
    FDamaged = true;
    FAt = FXml.size();
    return std::nullopt;
  }

  std::optional<TTag> ReadTag() {
    TTag tag;
    size_t i = FAt + 1;
    // An end tag keeps its '/' in its name, so "/testcase" is matched as a name of its own.
    if (i < FXml.size() && FXml[i] == '/') tag.Name += FXml[i++];  // an end tag
    while (i < FXml.size() && !IsSpace(FXml[i]) && FXml[i] != '>' && FXml[i] != '/') {
      tag.Name += FXml[i++];
    }
    for (;;) {
      while (i < FXml.size() && IsSpace(FXml[i])) ++i;
      // Running out of text inside a tag means the report was cut short.
      if (i >= FXml.size()) return Fail();
      if (FXml[i] == '>') break;
      if (FXml.compare(i, 2, "/>") == 0) {
        tag.SelfClosing = true;
        // This leaves i on the '>', so the tag ends one character later, the same as for a plain
        // '>'.
        ++i;
        break;
      }
      // An attribute must be written as name="value", with no space before the '=' and with double
      // quotes. name=X fails here.
      const size_t equals = FXml.find('=', i);
      if (equals == std::string::npos || equals + 1 >= FXml.size() || FXml[equals + 1] != '"') {
        return Fail();
      }
      const std::string name = FXml.substr(i, equals - i);
      // The value ends at the next quote, because a quote inside the value is written as &quot;.
      const size_t close = FXml.find('"', equals + 2);
      if (close == std::string::npos) return Fail();
      const std::optional<std::string> value =
          Unescaped(FXml.substr(equals + 2, close - equals - 2));
      if (!value || name.empty()) return Fail();
      // When an attribute appears twice, the later one replaces the earlier.
      tag.Attributes[name] = *value;
      i = close + 1;
    }
    FAt = i + 1;
    // An empty name comes from "<>", "</>" or "< ".
    if (tag.Name.empty() || tag.Name == "/") return Fail();
    return tag;
  }

  // This holds a reference to the text, so the text must outlive the reader.
  const std::string& FXml;
  size_t FAt = 0;
  bool FDamaged = false;
};

// A missing attribute reads as empty, so a case without a status counts as one that ran.
std::string Attribute(const TTag& tag, const std::string& name) {
  const auto found = tag.Attributes.find(name);
  return found == tag.Attributes.end() ? "" : found->second;
}

// The reason of a skip: GoogleTest's message is the source line, a line break, then the
// text that the test gave.
std::string SkipReason(const std::string& message) {
  // Without a line break the reason is empty; "g.cpp:7\n" also gives an empty reason once trailing
  // spaces are trimmed.
  const size_t lineBreak = message.find('\n');
  std::string reason = lineBreak == std::string::npos ? "" : message.substr(lineBreak + 1);
  while (!reason.empty() && IsSpace(reason.back())) reason.pop_back();
  return reason;
}

}  // namespace

std::optional<TSuiteResults> ReadSuiteResults(const std::string& xml) {
  TSuiteResults results;
  TTagReader reader(xml);
  // report is set when testsuites opens, and ended only when it then closes.
  bool report = false, ended = false, inCase = false;
  TTag testCase;
  bool failed = false, skipped = false;
  std::string reason;
  const auto endCase = [&] {
    inCase = false;
    // A case with status "notrun" (disabled) is counted nowhere.
    if (Attribute(testCase, "status") == "notrun") return;
    // A case with an empty name, such as a failure outside any test, is named
    // "NonTestSuiteFailure.".
    const std::string name = Attribute(testCase, "classname") + "." + Attribute(testCase, "name");
    // A failure always outranks a skip. A case marked result="skipped" but with no skipped element
    // still counts as skipped.
    if (failed) {
      results.Failed.push_back(name);
    } else if (skipped || Attribute(testCase, "result") == "skipped") {
      results.Skipped.push_back({name, reason});
    } else {
      ++results.Passed;
    }
  };
  while (const std::optional<TTag> tag = reader.Next()) {
    if (tag->Name == "testsuites") {
      // A second testsuites element, as in two reports joined together, makes the report damaged.
      if (report) return std::nullopt;
      report = true;
    } else if (tag->Name == "/testsuites") {
      ended = report;
    } else if (tag->Name == "testcase") {
      // A case before the report opens, or one nested inside another, makes the report damaged.
      if (!report || inCase) return std::nullopt;
      testCase = *tag;
      inCase = true;
      failed = skipped = false;
      reason.clear();
      if (tag->SelfClosing) endCase();
    } else if (tag->Name == "/testcase") {
      if (!inCase) return std::nullopt;
      endCase();
    } else if (inCase && tag->Name == "failure") {
      failed = true;
    } else if (inCase && tag->Name == "skipped") {
      skipped = true;
      // When a case has more than one skipped element, the last one's reason is kept.
      reason = SkipReason(Attribute(*tag, "message"));
    }
  }
  if (reader.Damaged() || !ended || inCase) return std::nullopt;
  return results;
}
