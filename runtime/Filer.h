// Form streaming: reads a form (a component with the components it owns) from a
// stream and writes one, in this binary layout (integers little-endian):
//
//   form       = "SFRM" object
//   object     = name(class) name(object) property* 0x00 object* 0x00
//   property   = name value
//   name       = u8 length (1..255; 0 ends a list) + characters
//   value      = u8 tag + payload:
//     1 integer     int32
//     2 false       -
//     3 true        -
//     4 identifier  name                (an enumeration value or a method's name)
//     5 string      int32 length + bytes
//     6 binary      int32 length + bytes (a property the object declares itself)
//     7 set         name* 0x00
//     8 strings     int32 count, then count times int32 length + bytes
//     9 object      property* 0x00      (a nested persistent object)
//
// The object name may be empty (length 0 there is a name, not an end). Objects inside
// an object are components owned by the form's root and placed on the enclosing one.
// The reader creates components through TClassRegistry, sets published properties by
// name, hands binary ones to the reader that the object declared, and sends every
// component Loaded() once the whole form is read. That reader gets a read-only stream
// of the value's bytes, valid while it reads: in place when the form stream is a view of
// a read-only area (a resource), else copied once. The writer leaves out properties at
// their form default and binary ones without data. Reading never goes past the end of
// the stream: damage, an unknown class or property, or a value of the wrong kind raise
// EFilerError naming what was not understood.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Streams.h"

// Objects and nested values deeper than this are damage: the limit keeps a hostile
// form from exhausting the stack of a reader or of anything else that walks a form.
constexpr int kMaxFormDepth = 32;

// Components that place themselves on another component (controls on a form) learn
// the enclosing object of the form here.
class TParentedComponent {
 public:
  virtual ~TParentedComponent() = default;
  virtual void SetParentComponent(TComponent* parent) = 0;
};

class TReader {
 public:
  explicit TReader(TStream& stream) : FStream(stream) {}

  // Reads a form into an existing root, whose class name must match the form's.
  void ReadRootComponent(TComponent& root);
  // Reads a form whose root is created by class name, without an owner.
  std::unique_ptr<TComponent> ReadComponent();

 private:
  friend class TPropertyReader;
  void ReadSignature();
  void ReadObject(TComponent& object, TComponent& root, int depth);
  void ReadChildren(TComponent& parent, TComponent& root, int depth);
  void ReadProperties(TPersistent& object, TComponent& root, int depth);
  void ReadProperty(TPersistent& object, const std::string& name, TComponent& root, int depth);
  void FinishLoading();

  uint8_t ReadByte();
  int32_t ReadInt32();
  std::string ReadName();  // empty at an end marker
  std::string ReadLongString();
  [[noreturn]] void Damaged(const std::string& what);

  TStream& FStream;
  std::vector<TComponent*> FLoaded;
};

class TWriter {
 public:
  explicit TWriter(TStream& stream) : FStream(stream) {}

  // Writes root with the components it owns as its child objects.
  void WriteRootComponent(TComponent& root);

  // The pieces of the layout, for tools that write a form without components.
  void WriteSignature();
  void WriteByte(uint8_t value);
  void WriteInt32(int32_t value);
  void WriteName(const std::string& name);
  void WriteLongString(const std::string& value);

 private:
  friend class TPropertyWriter;
  void WriteObject(TComponent& object, bool withChildren);
  void WriteProperties(TPersistent& object);

  TStream& FStream;
};

// Binary value tags of the form layout.
enum TValueTag : uint8_t {
  vaInt32 = 1,
  vaFalse = 2,
  vaTrue = 3,
  vaIdent = 4,
  vaString = 5,
  vaBinary = 6,
  vaSet = 7,
  vaStrings = 8,
  vaObject = 9
};
