#include "Filer.h"

#include "LittleEndian.h"

namespace {

int IndexOf(const TIdentNames& names, const std::string& ident) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (ident == names[i]) return static_cast<int>(i);
  }
  return -1;
}

// Finds the binary property of the given name that an object declares.
class TDefinedPropertyFinder : public TFiler {
 public:
  explicit TDefinedPropertyFinder(const std::string& name) : FName(name) {}
  void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc,
                            bool) override {
    if (name == FName) Found = std::move(readData);
  }
  TStreamProc Found;

 private:
  std::string FName;
};

// Collects the binary properties an object declares, for writing.
class TDefinedPropertyCollector : public TFiler {
 public:
  struct Entry {
    std::string Name;
    TStreamProc WriteData;
  };
  void DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData,
                            bool hasData) override {
    if (hasData) Entries.push_back({name, std::move(writeData)});
  }
  std::vector<Entry> Entries;
};

}  // namespace

// Sets the one published property called FName from the value that follows in the
// stream.
class TPropertyReader : public TPropertyVisitor {
 public:
  TPropertyReader(TReader& reader, const std::string& name, uint8_t tag, TComponent& root,
                  int depth)
      : FReader(reader),
        FLexer(reader.FLexer),
        FName(name),
        FTag(tag),
        FRoot(root),
        FDepth(depth) {}

  bool Found = false;

  void Integer(const char* name, int32_t& value, std::optional<int32_t>) override {
    if (!Matches(name)) return;
    Expect(vaInt32, "an integer");
    value = FLexer.ReadInt32();
  }
  void Boolean(const char* name, bool& value, std::optional<bool>) override {
    if (!Matches(name)) return;
    if (FTag != vaFalse && FTag != vaTrue) WrongKind("a boolean");
    value = FTag == vaTrue;
  }
  void Enumeration(const char* name, int32_t& ordinal, const TIdentNames& names,
                   std::optional<int32_t>) override {
    if (!Matches(name)) return;
    Expect(vaIdent, "an enumeration value");
    const std::string ident = FLexer.ReadName();
    const int index = IndexOf(names, ident);
    if (index < 0) throw EFilerError("Invalid value " + ident + " for property " + FName);
    ordinal = index;
  }
  void Set(const char* name, uint32_t& bits, const TIdentNames& names,
           std::optional<uint32_t>) override {
    if (!Matches(name)) return;
    Expect(vaSet, "a set");
    uint32_t read = 0;
    for (std::string ident = FLexer.ReadName(); !ident.empty(); ident = FLexer.ReadName()) {
      const int index = IndexOf(names, ident);
      if (index < 0 || index >= 32) {
        throw EFilerError("Invalid value " + ident + " for property " + FName);
      }
      read |= 1u << index;
    }
    bits = read;
  }
  void String(const char* name, std::string& value) override {
    if (!Matches(name)) return;
    Expect(vaString, "a string");
    value = FLexer.ReadLongString();
  }
  void Strings(const char* name, std::vector<std::string>& lines) override {
    if (!Matches(name)) return;
    Expect(vaStrings, "a list of strings");
    const int32_t count = FLexer.ReadStringCount();
    std::vector<std::string> read;
    read.reserve(count);
    for (int32_t i = 0; i < count; ++i) read.push_back(FLexer.ReadLongString());
    lines = std::move(read);
  }
  void Object(const char* name, TPersistent& value) override {
    if (!Matches(name)) return;
    Expect(vaObject, "an object");
    FReader.ReadProperties(value, FRoot, FDepth + 1);
  }
  void Event(const char* name, TEventBase& event) override {
    if (!Matches(name)) return;
    Expect(vaIdent, "a method name");
    const std::string method = FLexer.ReadName();
    const std::any handler = FRoot.MethodAddress(method);
    if (!handler.has_value()) {
      if (!FRoot.Designing()) throw EFilerError("Method " + method + " not found");
    } else if (!event.Bind(handler)) {
      throw EFilerError("Method " + method + " does not fit event " + FName);
    }
    event.MethodName = method;
  }

 private:
  bool Matches(const char* name) {
    if (Found || FName != name) return false;
    Found = true;
    return true;
  }
  void Expect(uint8_t tag, const char* kind) {
    if (FTag != tag) WrongKind(kind);
  }
  [[noreturn]] void WrongKind(const char* kind) {
    throw EFilerError("Property " + FName + " needs " + kind);
  }

  TReader& FReader;
  TFormLexer& FLexer;
  const std::string& FName;
  uint8_t FTag;
  TComponent& FRoot;
  int FDepth;
};

// Writes every published property that differs from its form default.
class TPropertyWriter : public TPropertyVisitor {
 public:
  explicit TPropertyWriter(TWriter& writer) : FWriter(writer) {}

  void Integer(const char* name, int32_t& value, std::optional<int32_t> def) override {
    if (def && *def == value) return;
    FWriter.WritePropertyName(name);
    FWriter.WriteInteger(value);
  }
  void Boolean(const char* name, bool& value, std::optional<bool> def) override {
    if (def && *def == value) return;
    FWriter.WritePropertyName(name);
    FWriter.WriteBoolean(value);
  }
  void Enumeration(const char* name, int32_t& ordinal, const TIdentNames& names,
                   std::optional<int32_t> def) override {
    if (def && *def == ordinal) return;
    if (ordinal < 0 || ordinal >= static_cast<int32_t>(names.size())) {
      throw EFilerError(std::string("Property ") + name + " holds no valid value");
    }
    FWriter.WritePropertyName(name);
    FWriter.WriteIdent(names[ordinal]);
  }
  void Set(const char* name, uint32_t& bits, const TIdentNames& names,
           std::optional<uint32_t> def) override {
    if (def && *def == bits) return;
    std::vector<std::string> members;
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
      if (bits & (1u << i)) members.push_back(names[i]);
    }
    FWriter.WritePropertyName(name);
    FWriter.WriteSet(members);
  }
  void String(const char* name, std::string& value) override {
    if (value.empty()) return;
    FWriter.WritePropertyName(name);
    FWriter.WriteString(value);
  }
  void Strings(const char* name, std::vector<std::string>& lines) override {
    if (lines.empty()) return;
    FWriter.WritePropertyName(name);
    FWriter.WriteStrings(lines);
  }
  void Object(const char* name, TPersistent& value) override {
    // A nested object whose properties are all at their defaults is left out.
    TMemoryStream nested;
    TWriter nestedWriter(nested);
    nestedWriter.WriteProperties(value);
    if (nested.Size() == 0) return;
    FWriter.WritePropertyName(name);
    FWriter.BeginNestedObject();
    FWriter.WriteBytes(nested.Memory(), static_cast<int32_t>(nested.Size()));
    FWriter.EndList();
  }
  void Event(const char* name, TEventBase& event) override {
    if (event.MethodName.empty()) return;
    FWriter.WritePropertyName(name);
    FWriter.WriteIdent(event.MethodName);
  }

 private:
  TWriter& FWriter;
};

void TReader::ReadRootComponent(TComponent& root) {
  FLoaded.clear();  // an earlier read that failed may have left freed components
  FLexer.ReadSignature();
  const std::string className = FLexer.ReadName();
  if (className != root.ClassName()) {
    throw EFilerError("Form of class " + className + " cannot be read into " + root.ClassName());
  }
  ReadObject(root, root, 0);
  FinishLoading();
}

std::unique_ptr<TComponent> TReader::ReadComponent() {
  FLoaded.clear();  // an earlier read that failed may have left freed components
  FLexer.ReadSignature();
  const std::string className = FLexer.ReadName();
  if (className.empty()) TFormLexer::Damaged("class name");
  std::unique_ptr<TComponent> root(TClassRegistry::Create(className, nullptr));
  ReadObject(*root, *root, 0);
  FinishLoading();
  return root;
}

void TReader::ReadObject(TComponent& object, TComponent& root, int depth) {
  TFormLexer::CheckDepth(depth);
  object.SetName(FLexer.ReadName());
  FLoaded.push_back(&object);
  ReadProperties(object, root, depth);
  ReadChildren(object, root, depth);
}

void TReader::ReadChildren(TComponent& parent, TComponent& root, int depth) {
  for (std::string className = FLexer.ReadName(); !className.empty();
       className = FLexer.ReadName()) {
    TComponent* child = TClassRegistry::Create(className, &root);
    if (auto* parented = dynamic_cast<TParentedComponent*>(child)) {
      parented->SetParentComponent(&parent);
    }
    ReadObject(*child, root, depth + 1);
  }
}

void TReader::ReadProperties(TPersistent& object, TComponent& root, int depth) {
  TFormLexer::CheckDepth(depth);
  for (std::string name = FLexer.ReadName(); !name.empty(); name = FLexer.ReadName()) {
    ReadProperty(object, name, root, depth);
  }
}

void TReader::ReadProperty(TPersistent& object, const std::string& name, TComponent& root,
                           int depth) {
  const uint8_t tag = FLexer.ReadByte();
  TDefinedPropertyFinder defined(name);
  object.DefineProperties(defined);
  if (defined.Found) {
    if (tag != vaBinary) throw EFilerError("Property " + name + " needs binary data");
    const int32_t length = FLexer.ReadBinaryLength(name);
    // The property's reader gets a view of its bytes: in the form's own area when the form
    // is a view of a read-only area (a resource), so that a large value is never copied.
    std::vector<uint8_t> copy;
    TReadOnlyMemoryStream data(FLexer.Stream().ReadInPlace(length, copy), length);
    defined.Found(data);
    return;
  }
  TPropertyReader reader(*this, name, tag, root, depth);
  object.Published(reader);
  if (!reader.Found) {
    throw EFilerError(std::string("Property ") + object.ClassName() + "." + name +
                      " does not exist");
  }
}

void TReader::FinishLoading() {
  for (TComponent* component : FLoaded) component->Loaded();
  FLoaded.clear();
}

void TWriter::WriteRootComponent(TComponent& root) {
  WriteSignature();
  WriteObject(root, true);
}

void TWriter::WriteObject(TComponent& object, bool withChildren) {
  BeginObject(object.ClassName(), object.Name());
  WriteProperties(object);
  EndList();
  if (withChildren) {
    for (int i = 0; i < object.ComponentCount(); ++i) WriteObject(*object.Components(i), false);
  }
  EndList();
}

void TWriter::WriteProperties(TPersistent& object) {
  TPropertyWriter writer(*this);
  object.Published(writer);
  TDefinedPropertyCollector defined;
  object.DefineProperties(defined);
  for (const auto& entry : defined.Entries) {
    TMemoryStream data;
    entry.WriteData(data);
    WritePropertyName(entry.Name);
    WriteBinary(data.Memory(), static_cast<int32_t>(data.Size()));
  }
}

void TWriter::WriteSignature() {
  WriteBytes(kFormSignature, sizeof kFormSignature);
}

void TWriter::BeginObject(const std::string& className, const std::string& name) {
  WriteName(className);
  WriteName(name);
}

void TWriter::WritePropertyName(const std::string& name) {
  WriteName(name);
}

void TWriter::WriteInteger(int32_t value) {
  WriteByte(vaInt32);
  WriteInt32(value);
}

void TWriter::WriteBoolean(bool value) {
  WriteByte(value ? vaTrue : vaFalse);
}

void TWriter::WriteIdent(const std::string& ident) {
  WriteByte(vaIdent);
  WriteName(ident);
}

void TWriter::WriteString(const std::string& value) {
  WriteByte(vaString);
  WriteLongString(value);
}

void TWriter::WriteBinary(const void* data, int32_t size) {
  WriteByte(vaBinary);
  WriteInt32(size);
  WriteBytes(data, size);
}

void TWriter::WriteSet(const std::vector<std::string>& members) {
  WriteByte(vaSet);
  for (const std::string& member : members) WriteName(member);
  EndList();
}

void TWriter::WriteStrings(const std::vector<std::string>& lines) {
  WriteByte(vaStrings);
  WriteInt32(static_cast<int32_t>(lines.size()));
  for (const std::string& line : lines) WriteLongString(line);
}

void TWriter::BeginNestedObject() {
  WriteByte(vaObject);
}

void TWriter::EndList() {
  WriteByte(0);
}

void TWriter::WriteByte(uint8_t value) {
  WriteBytes(&value, 1);
}

void TWriter::WriteInt32(int32_t value) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(value));
  WriteBytes(b, 4);
}

void TWriter::WriteName(const std::string& name) {
  if (name.size() > 255) throw EFilerError("Name too long: " + name.substr(0, 40) + "...");
  WriteByte(static_cast<uint8_t>(name.size()));
  WriteBytes(name.data(), static_cast<int32_t>(name.size()));
}

void TWriter::WriteLongString(const std::string& value) {
  WriteInt32(static_cast<int32_t>(value.size()));
  WriteBytes(value.data(), static_cast<int32_t>(value.size()));
}

void TWriter::WriteBytes(const void* data, int32_t size) {
  FStream.WriteBuffer(data, size);
}
