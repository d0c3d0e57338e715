// Form streaming: reads a form (a component with the components it owns) from a
// stream and writes one, in the binary layout of FormLexer.h, through which it reads.
//
// Objects inside an object are components owned by the form's root and placed on the
// enclosing one. The reader creates components through TClassRegistry, sets published
// properties by name, hands binary ones to the reader that the object declared, and
// sends every component Loaded() once the whole form is read. That reader gets a
// read-only stream of the value's bytes, valid while it reads: in place when the form
// stream is a view of a read-only area (a resource), else copied once. The writer leaves
// out properties at their form default and binary ones without data. Reading never goes
// past the end of the stream: damage, an unknown class or property, or a value of the
// wrong kind raise EFilerError naming what was not understood.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "FormLexer.h"
#include "Streams.h"

// Components that place themselves on another component (controls on a form) learn
// the enclosing object of the form here.
class TParentedComponent {
 public:
  virtual ~TParentedComponent() = default;
  virtual void SetParentComponent(TComponent* parent) = 0;
};

class TReader {
 public:
  explicit TReader(TStream& stream) : FLexer(stream) {}

  // Reads a form into an existing root, whose class name must match the form's.
  void ReadRootComponent(TComponent& root);
  // Reads a form whose root is created by class name, without an owner.
  std::unique_ptr<TComponent> ReadComponent();

 private:
  friend class TPropertyReader;
  void ReadObject(TComponent& object, TComponent& root, int depth);
  void ReadChildren(TComponent& parent, TComponent& root, int depth);
  void ReadProperties(TPersistent& object, TComponent& root, int depth);
  void ReadProperty(TPersistent& object, const std::string& name, TComponent& root, int depth);
  void FinishLoading();

  TFormLexer FLexer;
  std::vector<TComponent*> FLoaded;
};

class TWriter {
 public:
  explicit TWriter(TStream& stream) : FStream(stream) {}

  // Writes root with the components it owns as its child objects.
  void WriteRootComponent(TComponent& root);

  // A form piece by piece, for tools that write one without components: the signature,
  // then the root object. An object is BeginObject, its properties, EndList, its child
  // objects, EndList. A property is its name followed by one value; a nested object as
  // a value is BeginNestedObject, its properties, EndList.
  void WriteSignature();
  void BeginObject(const std::string& className, const std::string& name);
  void WritePropertyName(const std::string& name);
  void WriteInteger(int32_t value);
  void WriteBoolean(bool value);
  void WriteIdent(const std::string& ident);
  void WriteString(const std::string& value);
  void WriteBinary(const void* data, int32_t size);
  void WriteSet(const std::vector<std::string>& members);
  void WriteStrings(const std::vector<std::string>& lines);
  void BeginNestedObject();
  void EndList();

 private:
  friend class TPropertyWriter;
  void WriteObject(TComponent& object, bool withChildren);
  void WriteProperties(TPersistent& object);
  void WriteByte(uint8_t value);
  void WriteInt32(int32_t value);
  void WriteName(const std::string& name);
  void WriteLongString(const std::string& value);
  void WriteBytes(const void* data, int32_t size);

  TStream& FStream;
};
