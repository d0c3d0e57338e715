#include "StoredData.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "FSSFPack.h"
#include "LittleEndian.h"

namespace {

constexpr char kSignature[4] = {'S', 'F', 'P', '1'};
// The signature read as one little-endian 32-bit value.
constexpr int32_t kSignatureValue = 0x31504653;
constexpr int32_t kSizeField = 4;

// Reads a 32-bit field of the container; a stream that ends inside it is damage.
int32_t ReadField(TStream& stream, const char* what) {
  uint8_t b[4];
  if (stream.Read(b, 4) != 4) throw EStoredDataError(what);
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
  if (length < 0 || length > stream.Remaining()) throw EStoredDataError(what);
  return length;
}

void ReadPacked(TStream& stream, int32_t packedLength, const std::string& name,
                TMemoryStream& contents) {
  if (packedLength < kSizeField || packedLength > stream.Remaining()) {
    throw EStoredDataError("packed length");
  }
  const int32_t size = ReadField(stream, "unpacked size");
  if (size < 0) throw EStoredDataError("unpacked size");
  std::vector<uint8_t> chunks(packedLength - kSizeField);
  const int32_t length = static_cast<int32_t>(chunks.size());
  if (stream.Read(chunks.data(), length) != length) throw EStoredDataError("chunks");
  if (!UnpackChunks(chunks.data(), length, size, contents)) {
    throw EStoredDataError("the chunks of " + name + " do not unpack to " + std::to_string(size) +
                           " bytes");
  }
}

void ReadRaw(TStream& stream, int32_t size, TMemoryStream& contents) {
  if (size < 0) throw EStoredDataError("size");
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
    throw EStoredDataError("name");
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
  std::vector<uint8_t> packed(PackBound(Size));
  const int32_t length = PackBuffer(Contents, packed.data(), Size);
  WriteField(Stream, length);
  Stream.WriteBuffer(packed.data(), length);
}

bool FitsInStoredRecord(int64_t Size) {
  return Size >= 0 && PackBound64(Size) <= std::numeric_limits<int32_t>::max();
}

bool UnpackChunks(const uint8_t* Chunks, int64_t Length, int64_t Size, TMemoryStream& Contents) {
  if (!IsSoundPackedLayout(Chunks, Length, Size)) return false;
  // Memory follows the blocks that really unpack: the capacity doubles up to the
  // claimed size, so that chunks that claim much and are damaged cost little, and sound
  // contents end in one area of exactly their size.
  Contents.SetSize(0);
  int64_t capacity = 0;
  int64_t done = 0;
  for (int64_t at = 0; at < Length;) {
    const int32_t chunk = 2 + GetLE16(Chunks + at);
    const int32_t asked = static_cast<int32_t>(std::min<int64_t>(Size - done, kPackBlockSize));
    if (done + asked > capacity) {
      capacity = std::min(Size, std::max(2 * capacity, done + asked));
      Contents.SetCapacity(capacity);
    }
    Contents.SetSize(done + asked);
    if (UnpackBuffer(Chunks + at, Contents.Memory() + done, chunk, asked) != asked) return false;
    done += asked;
    at += chunk;
  }
  return true;
}
