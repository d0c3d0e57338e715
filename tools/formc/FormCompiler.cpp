#include "FormCompiler.h"

#include <cctype>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FileStorage.h"
#include "Filer.h"
#include "FormLexer.h"
#include "PackedPicture.h"
#include "StoredData.h"
#include "ToolFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Token {
  enum Kind { End, Ident, Number, String, Symbol } kind = End;
  std::string text;
  int32_t number = 0;
  int line = 0;
};

class Lexer {
 public:
  explicit Lexer(const std::string& text) : FText(text) { Next(); }

  const Token& Peek() const { return FToken; }
  Token Take() {
    Token t = FToken;
    Next();
    return t;
  }
  // Reports a mistake at the token ahead, or at a line given for what was taken already.
  [[noreturn]] void Fail(const std::string& what) const { FailAt(FToken.line, what); }
  [[noreturn]] static void FailAt(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
  void Expect(const std::string& symbol) {
    if (FToken.kind == Token::End || FToken.text != symbol || FToken.kind == Token::String) {
      Fail("expected " + symbol);
    }
    Next();
  }
  bool TakeIf(const std::string& symbol) {
    if (FToken.kind == Token::Symbol && FToken.text == symbol) return Next(), true;
    return false;
  }

 private:
  void Next() {
    SkipBlanks();
    FToken = Token{};
    FToken.line = FLine;
    if (FAt >= FText.size()) return;
    const char c = FText[FAt];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      FToken.kind = Token::Ident;
      while (FAt < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FAt])) ||
                                    FText[FAt] == '_' || FText[FAt] == '.')) {
        FToken.text += FText[FAt++];
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '$') {
      ReadNumber();
    } else if (c == '\'') {
      ReadString();
    } else {
      FToken.kind = Token::Symbol;
      FToken.text = std::string(1, c);
      ++FAt;
    }
  }
  void SkipBlanks() {
    while (FAt < FText.size()) {
      if (FText[FAt] == '\n') {
        ++FLine;
        ++FAt;
      } else if (std::isspace(static_cast<unsigned char>(FText[FAt]))) {
        ++FAt;
      } else if (FText.compare(FAt, 2, "//") == 0) {
        while (FAt < FText.size() && FText[FAt] != '\n') ++FAt;
      } else {
        break;
      }
    }
  }
  void ReadNumber() {
    FToken.kind = Token::Number;
    const bool negative = FText[FAt] == '-';
    if (negative) ++FAt;
    const bool hex = FAt < FText.size() && FText[FAt] == '$';
    if (hex) ++FAt;
    const size_t start = FAt;
    while (FAt < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FAt]))) ++FAt;
    FToken.text = FText.substr(start, FAt - start);
    if (FToken.text.empty()) Fail("expected a number");
    const long long value = std::stoll(FToken.text, nullptr, hex ? 16 : 10);
    if (value > 0xFFFFFFFFLL) Fail("number out of range: " + FToken.text);
    FToken.number = static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
  }
  void ReadString() {
    FToken.kind = Token::String;
    ++FAt;
    for (;;) {
      if (FAt >= FText.size() || FText[FAt] == '\n') Fail("unterminated string");
      if (FText[FAt] == '\'') {
        if (FAt + 1 < FText.size() && FText[FAt + 1] == '\'') {
          FToken.text += '\'';
          FAt += 2;
          continue;
        }
        ++FAt;
        return;
      }
      FToken.text += FText[FAt++];
    }
  }

  const std::string& FText;
  size_t FAt = 0;
  int FLine = 1;
  Token FToken;
};

// A property of the description: a value that writes itself through the form's writer,
// or the properties of a nested object, which dotted names set.
using TValueWriter = std::function<void(TWriter&)>;
struct Property {
  std::string name;
  int line = 0;
  TValueWriter value;  // empty for a nested object
  std::vector<Property> nested;
};

class Compiler {
 public:
  Compiler(const std::string& description, const std::string& baseFolder, const TDefines& defines,
           TStream& output, TFormLines* lines)
      : FLexer(description),
        FBaseFolder(baseFolder),
        FDefines(defines),
        FOutput(output),
        FLines(lines) {}

  void Compile(TWriter& writer) {
    writer.WriteSignature();
    Object(writer);
    if (FLexer.Peek().kind != Token::End) FLexer.Fail("text after the last end");
  }

 private:
  void Object(TWriter& writer) {
    if (FLexer.Peek().text != "object") FLexer.Fail("expected object");
    MarkLine(FLexer.Take().line);
    const std::string name = Identifier("an object name");
    FLexer.Expect(":");
    writer.BeginObject(Identifier("a class name"), name);
    std::vector<Property> properties;
    while (FLexer.Peek().kind == Token::Ident && FLexer.Peek().text != "object" &&
           FLexer.Peek().text != "end") {
      const Token name = FLexer.Take();
      FLexer.Expect("=");
      Assign(properties, name.text, ParseValue(), name.line);
    }
    WriteProperties(writer, properties);
    while (FLexer.Peek().text == "object") Object(writer);
    writer.EndList();
    if (FLexer.Peek().text != "end") FLexer.Fail("expected end");
    FLexer.Take();
  }

  std::string Identifier(const char* what) {
    if (FLexer.Peek().kind != Token::Ident) FLexer.Fail(std::string("expected ") + what);
    return FLexer.Take().text;
  }

  // Puts a value under a dotted path, creating nested objects on the way.
  void Assign(std::vector<Property>& properties, const std::string& path, TValueWriter value,
              int line) {
    const size_t dot = path.find('.');
    const std::string head = path.substr(0, dot);
    if (head.empty() || (dot != std::string::npos && dot + 1 == path.size())) {
      Lexer::FailAt(line, "bad property name " + path);
    }
    for (Property& p : properties) {
      if (p.name != head) continue;
      if (dot == std::string::npos || p.value) {
        Lexer::FailAt(line, "property " + head + " is set twice");
      }
      return Assign(p.nested, path.substr(dot + 1), std::move(value), line);
    }
    if (dot == std::string::npos) {
      properties.push_back({head, line, std::move(value), {}});
      return;
    }
    Property nested{head, line, {}, {}};
    Assign(nested.nested, path.substr(dot + 1), std::move(value), line);
    properties.push_back(std::move(nested));
  }

  TValueWriter ParseValue() {
    const Token t = FLexer.Take();
    if (t.kind == Token::Number) {
      return [number = t.number](TWriter& w) { w.WriteInteger(number); };
    }
    if (t.kind == Token::String) {
      return [text = Expand(t.text, t.line)](TWriter& w) { w.WriteString(text); };
    }
    if (t.kind == Token::Ident) {
      if (t.text == "True" || t.text == "False") {
        return [value = t.text == "True"](TWriter& w) { w.WriteBoolean(value); };
      }
      return [ident = t.text](TWriter& w) { w.WriteIdent(ident); };
    }
    if (t.text == "[") {
      std::vector<std::string> members;
      if (!FLexer.TakeIf("]")) {
        do members.push_back(Identifier("a set member"));
        while (FLexer.TakeIf(","));
        FLexer.Expect("]");
      }
      return [members](TWriter& w) { w.WriteSet(members); };
    }
    if (t.text == "(") {
      std::vector<std::string> lines;
      while (!FLexer.TakeIf(")")) lines.push_back(StringToken());
      return [lines](TWriter& w) { w.WriteStrings(lines); };
    }
    if (t.text == "{") {
      const int line = FLexer.Peek().line;
      const std::string kind = Identifier("file, packed or stored");
      Bytes bytes;
      if (kind == "file") {
        bytes = ReadFile(StringToken());
      } else if (kind == "packed") {
        bytes = PackedPicture();
      } else if (kind == "stored") {
        bytes = StoredData();
      } else {
        Lexer::FailAt(line, "unknown binary value " + kind);
      }
      FLexer.Expect("}");
      return
          [bytes](TWriter& w) { w.WriteBinary(bytes.data(), static_cast<int32_t>(bytes.size())); };
    }
    Lexer::FailAt(t.line, "expected a value");
  }

  std::string StringToken() {
    if (FLexer.Peek().kind != Token::String) FLexer.Fail("expected a string");
    const Token t = FLexer.Take();
    return Expand(t.text, t.line);
  }

  // Replaces each ${NAME} of a string found on the given line.
  std::string Expand(std::string text, int line) const {
    for (size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
      const size_t end = text.find('}', at);
      if (end == std::string::npos) Lexer::FailAt(line, "unterminated ${ in " + text);
      const auto it = FDefines.find(text.substr(at + 2, end - at - 2));
      if (it == FDefines.end()) {
        Lexer::FailAt(line, "no value given for " + text.substr(at, end - at + 1));
      }
      text.replace(at, end - at + 1, it->second);
      at += it->second.size();
    }
    return text;
  }

  Bytes ReadFile(const std::string& path) const {
    const bool absolute =
        !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    const std::string full = absolute ? path : FBaseFolder + "/" + path;
    Bytes bytes;
    std::string problem;
    if (!ReadWholeFile(full, bytes, problem)) throw std::runtime_error("cannot read " + full);
    return bytes;
  }

  Bytes PackedPicture() {
    const Bytes file = ReadFile(StringToken());
    if (!FitsInStoredRecord(static_cast<int64_t>(file.size()))) {
      FLexer.Fail("the picture is too large to pack");
    }
    return PackPicture(file);
  }

  // The stored files become the container that the file storage component writes.
  Bytes StoredData() {
    TFileStorage storage(nullptr);
    while (FLexer.Peek().kind == Token::String) {
      const std::string name = StringToken();
      const Bytes contents = ReadFile(StringToken());
      storage.AddFile(name, contents.data(), static_cast<int64_t>(contents.size()));
    }
    TMemoryStream packed;
    storage.WriteStoredData(packed);
    return packed.Bytes();
  }

  // Notes the line of what the output is about to receive.
  void MarkLine(int line) {
    if (FLines) (*FLines)[FOutput.Position()] = line;
  }

  void WriteProperties(TWriter& writer, const std::vector<Property>& properties) {
    for (const Property& p : properties) {
      MarkLine(p.line);
      writer.WritePropertyName(p.name);
      if (p.value) {
        p.value(writer);
      } else {
        writer.BeginNestedObject();
        WriteProperties(writer, p.nested);
      }
    }
    writer.EndList();
  }

  Lexer FLexer;
  std::string FBaseFolder;
  const TDefines& FDefines;
  TStream& FOutput;
  TFormLines* FLines;
};

// The class name of a form's root: the first name after the signature.
std::string RootClassName(const TMemoryStream& form) {
  TReadOnlyMemoryStream stream(form.Memory(), static_cast<int64_t>(form.Bytes().size()));
  TFormLexer lexer(stream);
  lexer.ReadSignature();
  return lexer.ReadName();
}

}  // namespace

void CompileForm(const std::string& description, const std::string& baseFolder,
                 const TDefines& defines, TStream& output, TFormLines* lines) {
  TWriter writer(output);
  Compiler(description, baseFolder, defines, output, lines).Compile(writer);
}

void CheckFormReadsBack(const TMemoryStream& form, const TFormLines& lines,
                        const TRootMaker& makeRoot) {
  const std::unique_ptr<TComponent> root = makeRoot(RootClassName(form));
  root->SetDesigning(true);
  TReadOnlyMemoryStream stream(form.Memory(), static_cast<int64_t>(form.Bytes().size()));
  try {
    TReader(stream).ReadRootComponent(*root);
  } catch (const Exception& error) {
    // The reader stops inside what it did not take, after where that began.
    const auto after = lines.upper_bound(stream.Position() - 1);
    const int line = after == lines.begin() ? 1 : std::prev(after)->second;
    throw std::runtime_error("line " + std::to_string(line) + ": " + error.what());
  }
}
