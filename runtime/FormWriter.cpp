// The form writer of Filer.h, in an object of its own: the program reads its form and
// never writes one, so that its link leaves this object out.
#include "Filer.h"

#include "LittleEndian.h"

namespace {

// Collects the binary properties an object declares, for writing.
class TDefinedPropertyCollector : public TFiler {
 public:
  struct Entry {
    std::string Name;
    TStreamProc WriteData;
  };
  // The reading procedure is ignored, and a property that reports no data is left out, so only
  // binary properties with data reach the form, each kept with its writing procedure.
  void DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData,
                            bool hasData) override {
    if (hasData) Entries.push_back({name, std::move(writeData)});
  }
  std::vector<Entry> Entries;
};

}  // namespace

// Writes every published property that differs from its form default.
class TPropertyWriter : public TPropertyVisitor {
 public:
  explicit TPropertyWriter(TWriter& writer) : FWriter(writer) {}

  // A property with no form default is always written; one whose value equals its default is left
  // out.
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
    // The ordinal indexes names, so a value outside 0..size-1 cannot be named and raises
    // EFilerError instead of writing an identifier.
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
    // Bit i stands for names[i], and only the first 32 names fit in the bits; for example, bits
    // 0b101 with names {a, b, c} write the members a and c.
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
      if (bits & (1u << i)) members.push_back(names[i]);
    }
    FWriter.WritePropertyName(name);
    FWriter.WriteSet(members);
  }
  void String(const char* name, std::string& value) override {
    // A string has no default parameter: empty counts as its default and is left out, as are an
    // empty list of strings and an event with no method name.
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
    // The properties go to a scratch stream first, because only its size shows whether any of them
    // differ from their defaults; the bytes are then copied after the vaObject tag, and EndList
    // closes the nested list.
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

void TWriter::WriteRootComponent(TComponent& root) {
  WriteSignature();
  WriteObject(root, true);
}

// The first EndList closes the properties and the second closes the children. Only the root writes
// the components it owns, and each of them is written without children, so the written form is at
// most two levels deep.
void TWriter::WriteObject(TComponent& object, bool withChildren) {
  BeginObject(object.ClassName(), object.Name());
  WriteProperties(object);
  EndList();
  if (withChildren) {
    for (int i = 0; i < object.ComponentCount(); ++i) WriteObject(*object.Components(i), false);
  }
  EndList();
}

// Published properties come before binary ones. Each binary value is written to a memory stream
// first, so that its length is known for the int32 that precedes its bytes.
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
  // The tag alone carries the value: vaTrue or vaFalse, with no payload.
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
  // Each member is written as a name, followed by the 0 byte that ends the set; an empty set is
  // just the tag and that 0.
  for (const std::string& member : members) WriteName(member);
  EndList();
}

void TWriter::WriteStrings(const std::vector<std::string>& lines) {
  WriteByte(vaStrings);
  // The count comes first, then each line as an int32 length and its bytes, which is the layout
  // that ReadStringCount and ReadStringLength expect.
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
  // The two's complement bits go least significant byte first; for example, -1 becomes FF FF FF
  // FF.
  PutLE32(b, static_cast<uint32_t>(value));
  WriteBytes(b, 4);
}

void TWriter::WriteName(const std::string& name) {
  // A name's length takes one byte, and 0 ends a list, so a name over 255 bytes raises; the
  // message shows only its first 40 characters.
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
