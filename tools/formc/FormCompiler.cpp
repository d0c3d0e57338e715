#include "FormCompiler.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FileStorage.h"
#include "Filer.h"
#include "FormLexer.h"
#include "PackedPicture.h"
#include "StoredData.h"

namespace {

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

// A property value in the form's terms.
struct Value;
struct Property {
  std::string name;
  std::unique_ptr<Value> value;
  int line = 0;
};
struct Value {
  TValueTag tag = vaInt32;
  int32_t number = 0;
  std::string text;                  // string, identifier, or binary bytes
  std::vector<std::string> items;    // set members or string list
  std::vector<Property> properties;  // nested object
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
    writer.WriteName(Identifier("a class name"));
    writer.WriteName(name);
    std::vector<Property> properties;
    while (FLexer.Peek().kind == Token::Ident && FLexer.Peek().text != "object" &&
           FLexer.Peek().text != "end") {
      const Token name = FLexer.Take();
      FLexer.Expect("=");
      Assign(properties, name.text, ParseValue(), name.line);
    }
    WriteProperties(writer, properties);
    while (FLexer.Peek().text == "object") Object(writer);
    writer.WriteByte(0);
    if (FLexer.Peek().text != "end") FLexer.Fail("expected end");
    FLexer.Take();
  }

  std::string Identifier(const char* what) {
    if (FLexer.Peek().kind != Token::Ident) FLexer.Fail(std::string("expected ") + what);
    return FLexer.Take().text;
  }

  // Puts a value under a dotted path, creating nested objects on the way.
  void Assign(std::vector<Property>& properties, const std::string& path,
              std::unique_ptr<Value> value, int line) {
    const size_t dot = path.find('.');
    const std::string head = path.substr(0, dot);
    if (head.empty() || (dot != std::string::npos && dot + 1 == path.size())) {
      Lexer::FailAt(line, "bad property name " + path);
    }
    for (Property& p : properties) {
      if (p.name != head) continue;
      if (dot == std::string::npos || p.value->tag != vaObject) {
        Lexer::FailAt(line, "property " + head + " is set twice");
      }
      return Assign(p.value->properties, path.substr(dot + 1), std::move(value), line);
    }
    if (dot == std::string::npos) {
      properties.push_back({head, std::move(value), line});
      return;
    }
    auto nested = std::make_unique<Value>();
    nested->tag = vaObject;
    Assign(nested->properties, path.substr(dot + 1), std::move(value), line);
    properties.push_back({head, std::move(nested), line});
  }

  std::unique_ptr<Value> ParseValue() {
    auto v = std::make_unique<Value>();
    const Token t = FLexer.Take();
    if (t.kind == Token::Number) {
      v->number = t.number;
    } else if (t.kind == Token::String) {
      v->tag = vaString;
      v->text = Expand(t.text, t.line);
    } else if (t.kind == Token::Ident) {
      v->tag = t.text == "True" ? vaTrue : t.text == "False" ? vaFalse : vaIdent;
      v->text = t.text;
    } else if (t.text == "[") {
      v->tag = vaSet;
      if (!FLexer.TakeIf("]")) {
        do v->items.push_back(Identifier("a set member"));
        while (FLexer.TakeIf(","));
        FLexer.Expect("]");
      }
    } else if (t.text == "(") {
      v->tag = vaStrings;
      while (!FLexer.TakeIf(")")) v->items.push_back(StringToken());
    } else if (t.text == "{") {
      v->tag = vaBinary;
      const int line = FLexer.Peek().line;
      const std::string kind = Identifier("file, packed or stored");
      if (kind == "file") {
        v->text = ReadFile(StringToken());
      } else if (kind == "packed") {
        v->text = PackedPicture();
      } else if (kind == "stored") {
        v->text = StoredData();
      } else {
        Lexer::FailAt(line, "unknown binary value " + kind);
      }
      FLexer.Expect("}");
    } else {
      Lexer::FailAt(t.line, "expected a value");
    }
    return v;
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

  std::string ReadFile(const std::string& path) const {
    const bool absolute =
        !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    const std::string full = absolute ? path : FBaseFolder + "/" + path;
    std::ifstream in(full, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + full);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string PackedPicture() {
    const std::string file = ReadFile(StringToken());
    if (!FitsInStoredRecord(static_cast<int64_t>(file.size()))) {
      FLexer.Fail("the picture is too large to pack");
    }
    const std::vector<uint8_t> packed = PackPicture(std::vector<uint8_t>(file.begin(), file.end()));
    return std::string(packed.begin(), packed.end());
  }

  // The stored files become the container that the file storage component writes.
  std::string StoredData() {
    TFileStorage storage(nullptr);
    while (FLexer.Peek().kind == Token::String) {
      const std::string name = StringToken();
      const std::string contents = ReadFile(StringToken());
      storage.AddFile(name, reinterpret_cast<const uint8_t*>(contents.data()),
                      static_cast<int64_t>(contents.size()));
    }
    TMemoryStream packed;
    storage.WriteStoredData(packed);
    return std::string(packed.Bytes().begin(), packed.Bytes().end());
  }

  // Notes the line of what the output is about to receive.
  void MarkLine(int line) {
    if (FLines) (*FLines)[FOutput.Position()] = line;
  }

  void WriteProperties(TWriter& writer, const std::vector<Property>& properties) {
    for (const Property& p : properties) {
      MarkLine(p.line);
      writer.WriteName(p.name);
      WriteValue(writer, *p.value);
    }
    writer.WriteByte(0);
  }

  void WriteValue(TWriter& writer, const Value& v) {
    writer.WriteByte(v.tag);
    switch (v.tag) {
      case vaInt32:
        writer.WriteInt32(v.number);
        break;
      case vaFalse:
      case vaTrue:
        break;
      case vaIdent:
        writer.WriteName(v.text);
        break;
      case vaString:
      case vaBinary:
        writer.WriteLongString(v.text);
        break;
      case vaSet:
        for (const std::string& member : v.items) writer.WriteName(member);
        writer.WriteByte(0);
        break;
      case vaStrings:
        writer.WriteInt32(static_cast<int32_t>(v.items.size()));
        for (const std::string& line : v.items) writer.WriteLongString(line);
        break;
      case vaObject:
        WriteProperties(writer, v.properties);
        break;
    }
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
