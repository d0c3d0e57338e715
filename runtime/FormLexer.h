// The lexical layer of the binary form layout, the one place that knows its bytes: the
// signature, names, value tags, the lengths of values and the limits that keep a
// hostile form bounded in time and memory. TReader (Filer.h) reads forms through it;
// FormWalk.h moves past values and walks whole forms with it without creating
// components. The layout (integers little-endian):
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
// The object name may be empty (length 0 there is a name, not an end). Reading never
// goes past the end of the stream: a stream without the signature raises EFilerError
// "Not a form: the signature is missing", damage "The form is damaged (WHAT)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Errors.h"
#include "LittleEndian.h"
#include "Streams.h"

constexpr uint8_t kFormSignature[4] = {'S', 'F', 'R', 'M'};

// Objects and nested values deeper than this are damage: the limit keeps a hostile
// form from exhausting the stack of a reader or of anything else that walks a form.
// The root object lies at depth 0.
constexpr int kMaxFormDepth = 32;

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

// The limits, decided here alone.
//
// A length counts the bytes of a string or binary value, and a count of strings counts
// items of at least their 4-byte length each: either is damage when the stream cannot
// still hold it, so that no hostile length or count sizes memory or time.
constexpr int32_t kStringItemSize = 4;
constexpr bool CountFits(int32_t count, int32_t itemSize, int64_t remaining) {
  return count >= 0 && int64_t{count} * itemSize <= remaining;
}
constexpr bool DepthFits(int depth) {
  return depth <= kMaxFormDepth;
}

// Whether data begins with the form's signature.
inline bool HasFormSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kFormSignature && std::memcmp(data, kFormSignature, 4) == 0;
}

// Reads the tokens of a form from a stream, each checked against the stream's end.
class TFormLexer {
 public:
  explicit TFormLexer(TStream& stream) : FStream(stream) {}

  TStream& Stream() const { return FStream; }

  void ReadSignature() {
    uint8_t signature[4];
    if (FStream.Read(signature, 4) != 4 || !HasFormSignature(signature, 4)) {
      throw EFilerError("Not a form: the signature is missing");
    }
  }
  uint8_t ReadByte() {
    uint8_t value;
    Read(&value, 1);
    return value;
  }
  int32_t ReadInt32() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(GetLE32(b));
  }
  // Empty at an end marker.
  std::string ReadName() { return ReadBytes(ReadByte()); }
  std::string ReadLongString() { return ReadBytes(ReadStringLength()); }
  // The length of a string, whose bytes follow.
  int32_t ReadStringLength() { return ReadCount(1, "string length"); }
  // The count of a list of strings, whose strings follow.
  int32_t ReadStringCount() { return ReadCount(kStringItemSize, "string count"); }
  // The length of the binary value of property, whose bytes follow.
  int32_t ReadBinaryLength(const std::string& property) {
    const int32_t length = ReadInt32();
    if (!CountFits(length, 1, FStream.Remaining())) Damaged("length of property " + property);
    return length;
  }
  // Moves past count bytes that are known to be there.
  void Skip(int32_t count) { FStream.Seek(count, TSeekOrigin::soCurrent); }

  // An object or a nested value at depth: damage when deeper than the limit.
  static void CheckDepth(int depth) {
    if (!DepthFits(depth)) Damaged("nesting");
  }
  // Raises "The form is damaged (WHAT)".
  [[noreturn]] static void Damaged(const std::string& what) {
    throw EFilerError("The form is damaged (" + what + ")");
  }

 private:
  // Reads exactly count bytes; a stream that ends before is damage.
  void Read(void* buffer, int32_t count) {
    if (FStream.Read(buffer, count) != count) Damaged("end of data");
  }
  std::string ReadBytes(int32_t count) {
    std::string bytes(count, '\0');
    Read(bytes.data(), count);
    return bytes;
  }
  // A length, or a count of items that take itemSize bytes or more each.
  int32_t ReadCount(int32_t itemSize, const char* what) {
    const int32_t count = ReadInt32();
    if (!CountFits(count, itemSize, FStream.Remaining())) Damaged(what);
    return count;
  }

  TStream& FStream;
};
