#include "StoredData.h"

#include <limits>
#include <vector>

#include "FSSFPack.h"
#include "LittleEndian.h"

namespace {

constexpr uint8_t kSignature[4] = {'S', 'F', 'P', '1'};
// The legacy variant begins with its count where the packed one has the signature.
constexpr int32_t kSignatureValue = static_cast<int32_t>(GetLE32(kSignature));
constexpr int32_t kSizeField = 4;

// Raised out of line: the error's text is put together once, not at every check.
[[noreturn]] void RaiseDamaged(const std::string& what) {
  throw EStoredDataError(what);
}

// Reads a 32-bit field of the container; a stream that ends inside it is damage.
int32_t ReadField(TStream& stream, const char* what) {
  uint8_t b[4];
  if (stream.Read(b, 4) != 4) RaiseDamaged(what);
  return static_cast<int32_t>(GetLE32(b));
}

void WriteField(TStream& stream, int32_t value) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(value));
  stream.WriteBuffer(b, 4);
}

// A length field that must be non-negative and no larger than what the stream
// still holds, so that damage never leads to a huge allocation.
int32_t ReadLength(TStream& stream, const char* what) {
  const int32_t length = ReadField(stream, what);
  if (length < 0 || length > stream.Remaining()) RaiseDamaged(what);
  return length;
}

// Contents that start empty and grow as the codec asks, to exactly the size asked for,
// so that they end in one area of exactly their size.
class TContentsDestination : public TUnpackDestination {
 public:
  explicit TContentsDestination(TMemoryStream& contents) : FContents(contents) {
    FContents.SetSize(0);
  }
  uint8_t* Grow(int32_t capacity) override {
    FContents.SetSize(capacity);
    return FContents.Memory();
  }

 private:
  TMemoryStream& FContents;
};

void ReadPacked(TStream& stream, int32_t packedLength, const std::string& name,
                TMemoryStream& contents) {
  if (packedLength < kSizeField || packedLength > stream.Remaining()) {
    RaiseDamaged("packed length");
  }
  std::vector<uint8_t> copy;  // only for a stream that cannot give its bytes in place
  const uint8_t* packed = stream.ReadInPlace(packedLength, copy);
  const int32_t size = static_cast<int32_t>(GetLE32(packed));
  if (size < 0) RaiseDamaged("unpacked size");
  TContentsDestination destination(contents);
  if (UnpackPackedBuffer(packed, packedLength, destination) < 0) {
    RaiseDamaged("the chunks of " + name + " do not unpack to " + std::to_string(size) + " bytes");
  }
}

void ReadRaw(TStream& stream, int32_t size, TMemoryStream& contents) {
  if (size < 0) RaiseDamaged("size");
  // Contents the stream cannot supply in full are a read error, found before memory
  // is sized after them.
  if (size > stream.Remaining()) throw EReadError();
  contents.SetSize(size);
  stream.ReadBuffer(contents.Memory(), size);
}

}  // namespace

TContainerHeader ReadContainerHeader(TStream& Stream) {
  TContainerHeader header;
  header.Count = ReadField(Stream, "count");
  header.Packed = header.Count == kSignatureValue;
  if (header.Packed) {
    header.Count = ReadField(Stream, "count");
  } else {
    ReadField(Stream, "header");
  }
  return header;
}

void ReadStoredRecord(TStream& Stream, bool Packed, std::string& Name, TMemoryStream& Contents) {
  const int32_t nameLength = ReadLength(Stream, "name length");
  Name.assign(nameLength, '\0');
  if (nameLength && Stream.Read(Name.data(), nameLength) != nameLength) {
    RaiseDamaged("name");
  }
  const int32_t length = ReadField(Stream, "record length");
  if (Packed) {
    ReadPacked(Stream, length, Name, Contents);
  } else {
    ReadRaw(Stream, length, Contents);
  }
}

void WriteContainerHeader(TStream& Stream, int32_t Count) {
  Stream.WriteBuffer(kSignature, 4);
  WriteField(Stream, Count);
}

void WriteStoredRecord(TStream& Stream, const std::string& Name, const uint8_t* Contents,
                       int32_t Size) {
  WriteField(Stream, static_cast<int32_t>(Name.size()));
  Stream.WriteBuffer(Name.data(), static_cast<int32_t>(Name.size()));
  TMemoryStream packed;
  packed.SetSize(PackBound(Size));
  const int32_t length = PackBuffer(Contents, packed.Memory(), Size);
  WriteField(Stream, length);
  Stream.WriteBuffer(packed.Memory(), length);
}

bool FitsInStoredRecord(int64_t Size) {
  return Size >= 0 && PackBound64(Size) <= std::numeric_limits<int32_t>::max();
}
