// The "StoredData" container of the file storage component, read and written on any
// stream. Portable: no system call, so that it also builds natively for fuzzing.
//
// Layout (little-endian):
//   packed  "SFP1", int32 count, records { int32 N, N name bytes, int32 L, then the
//           L-byte packed buffer: int32 size S followed by the codec's chunks }
//   legacy  int32 count (anything but "SFP1"), 32 ignored bits,
//           records { int32 N, N name bytes, int32 S, S raw bytes }
// Only the packed variant is written.
//
// The reader takes its input for hostile. Every length is checked against what the
// stream still holds, and a chunk area against what it could possibly unpack to,
// before memory is sized after it; contents are then unpacked chunk by chunk into
// memory that grows with the bytes that really unpack (UnpackPackedBuffer). Packed
// bytes are unpacked where they lie when the stream is a view of a read-only area (as the
// form reader hands on a form resource's value), else from one copy. A record that
// breaks the layout raises EStoredDataError, raw contents cut short EReadError.
#pragma once

#include <cstdint>
#include <string>

#include "Errors.h"
#include "Streams.h"

// The container is a form's binary value (a TFileStorage's "StoredData"): when it is
// damaged, so is the form, as the form reader's callers take an EFilerError.
class EStoredDataError : public EFilerError {
 public:
  explicit EStoredDataError(const std::string& what)
      : EFilerError("The stored data is damaged (" + what + ")") {}
};

struct TContainerHeader {
  bool Packed = false;  // the container began with the signature
  int32_t Count = 0;    // as the container gave it: 0 or less means no records
};

// Reads the signature or legacy count and the 32 bits after it.
TContainerHeader ReadContainerHeader(TStream& Stream);

// Reads one record at the stream's position, in the packed layout when Packed, else in
// the raw one. Name gets the stored name, Contents exactly the stored bytes.
void ReadStoredRecord(TStream& Stream, bool Packed, std::string& Name, TMemoryStream& Contents);

// Writes "SFP1" and Count.
void WriteContainerHeader(TStream& Stream, int32_t Count);

// Writes one record in the packed layout. Size must fit a record (FitsInStoredRecord).
void WriteStoredRecord(TStream& Stream, const std::string& Name, const uint8_t* Contents,
                       int32_t Size);

// Whether contents of Size bytes can be stored: their size and their packed length
// are signed 32-bit fields.
bool FitsInStoredRecord(int64_t Size);
