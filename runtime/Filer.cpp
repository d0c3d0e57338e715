/*
 * Reads a component tree from a form stream: a class name, then for each object its name, its
 * properties up to an empty name, and its children up to an empty class name. Each property is
 * first matched against the binary properties the object defines through DefineProperties. Failing
 * that, it goes to a visitor that sets only the published property of that name, recursing for
 * nested objects. Every component read is recorded in FLoaded, and Loaded runs on each of them
 * only once the whole tree has been read. Nesting depth is checked at each object and at each
 * property list.
 */
#include "Filer.h"

namespace {

// Exact comparison; a name listed twice maps to its first position.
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
  // Keeps the read procedure of the matching name and ignores the write one; with no match, Found
  // stays empty.
  void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc,
                            bool) override {
    if (name == FName) Found = std::move(readData);
  }
  TStreamProc Found;

 private:
  std::string FName;
};

}  // namespace

// Sets the one published property called FName from the value that follows in the
// stream.
class TPropertyReader : public TPropertyVisitor {
 public:
  // tag is the value-type byte already taken from the stream; each property checks it against the
  // kind it needs.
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
    // A boolean's value is the tag itself and reads no further bytes: vaTrue gives true, vaFalse
    // gives false.
    if (FTag != vaFalse && FTag != vaTrue) WrongKind("a boolean");
    value = FTag == vaTrue;
  }
  void Enumeration(const char* name, int32_t& ordinal, const TIdentNames& names,
                   std::optional<int32_t>) override {
    if (!Matches(name)) return;
    Expect(vaIdent, "an enumeration value");
    const std::string ident = FLexer.ReadName();
    const int index = IndexOf(names, ident);
    // The ordinal is the name's position: with names {"alLeft","alRight"}, ident alRight gives 1.
    if (index < 0) throw EFilerError("Invalid value " + ident + " for property " + FName);
    ordinal = index;
  }
  void Set(const char* name, uint32_t& bits, const TIdentNames& names,
           std::optional<uint32_t>) override {
    if (!Matches(name)) return;
    Expect(vaSet, "a set");
    uint32_t read = 0;
    // The set's names end at an empty name, and each sets the bit of its position. With names
    // {"a","b","c"}, the set [a,c] gives 0b101 = 5. A position of 32 or more would not fit in 32
    // bits. The property's old bits are replaced, not merged.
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
    // The lines are built in a local list and moved in at the end, so a throw part-way leaves the
    // property unchanged.
    std::vector<std::string> read;
    read.reserve(count);
    for (int32_t i = 0; i < count; ++i) read.push_back(FLexer.ReadLongString());
    lines = std::move(read);
  }
  void Object(const char* name, TPersistent& value) override {
    if (!Matches(name)) return;
    Expect(vaObject, "an object");
    // A nested object is read one level deeper, so CheckDepth bounds nesting through properties as
    // well as children.
    FReader.ReadProperties(value, FRoot, FDepth + 1);
  }
  void Event(const char* name, TEventBase& event) override {
    if (!Matches(name)) return;
    Expect(vaIdent, "a method name");
    const std::string method = FLexer.ReadName();
    const std::any handler = FRoot.MethodAddress(method);
    // While the root is being designed, an unknown method is accepted unbound, and its name is
    // still recorded.
    if (!handler.has_value()) {
      if (!FRoot.Designing()) throw EFilerError("Method " + method + " not found");
    } else if (!event.Bind(handler)) {
      throw EFilerError("Method " + method + " does not fit event " + FName);
    }
    event.MethodName = method;
  }

 private:
  bool Matches(const char* name) {
    // Only the first published property with this name is set; later visits of the same name do
    // nothing.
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

void TReader::ReadRootComponent(TComponent& root) {
  FLoaded.clear();  // an earlier read that failed may have left freed components
  FLexer.ReadSignature();
  const std::string className = FLexer.ReadName();
  if (className != root.ClassName()) {
    throw EFilerError("Form of class " + className + " cannot be read into " + root.ClassName());
  }
  // The root is both the object read and the root given to every child's creation and event
  // lookup.
  ReadObject(root, root, 0);
  // Runs only after every component and property is in place.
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
  // Recorded before its properties and children, so Loaded runs on a parent before its children.
  FLoaded.push_back(&object);
  ReadProperties(object, root, depth);
  ReadChildren(object, root, depth);
}

void TReader::ReadChildren(TComponent& parent, TComponent& root, int depth) {
  for (std::string className = FLexer.ReadName(); !className.empty();
       className = FLexer.ReadName()) {
    // The class is created with the root passed in; the parent is set separately, so nesting in
    // the stream decides the parent.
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
  // The tag is read before either lookup, so the binary check and the visitor both see it.
  const uint8_t tag = FLexer.ReadByte();
  TDefinedPropertyFinder defined(name);
  // A defined binary property takes precedence over a published one of the same name.
  object.DefineProperties(defined);
  if (defined.Found) {
    if (tag != vaBinary) throw EFilerError("Property " + name + " needs binary data");
    const int32_t length = FLexer.ReadBinaryLength(name);
    // The property's reader gets a view of its bytes: in the form's own area when the form
    // is a view of a read-only area (a resource), so that a large value is never copied.
    std::vector<uint8_t> copy;
    // copy backs the view when the bytes cannot be viewed in place. It lives only until this
    // method returns, so the stream is usable only during the call to Found.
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
  // Cleared afterwards so that a later call does not run Loaded again on the same components.
  for (TComponent* component : FLoaded) component->Loaded();
  FLoaded.clear();
}
