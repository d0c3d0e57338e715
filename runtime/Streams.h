// Byte streams: a plain read that copies what is there, an exact read and write that
// raise EReadError / EWriteError when they cannot move every byte, and streams over
// memory that grows (TMemoryStream) or over a read-only area such as a resource.
#pragma once

#include <cstdint>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Copies at most count bytes and gives the number copied.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes at most count bytes and gives the number written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int32_t count);
  // Writes exactly count bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, int32_t count);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size();
  // Bytes between the position and the end.
  int64_t Remaining() { return Size() - Position(); }
};

// A stream over a read-only memory area that it does not own.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, int64_t size)
      : FData(static_cast<const uint8_t*>(data)), FSize(size) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;  // writes nothing
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  const uint8_t* Memory() const { return FData; }

 private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPosition = 0;
};

// A stream over memory that it owns; writing past the end grows it.
class TMemoryStream : public TStream {
 public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  // Sets the size; new bytes are zero. Raises std::bad_alloc when memory is short.
  void SetSize(int64_t size);
  // Reserves memory for size bytes, so that growing up to them moves nothing. Raises
  // std::bad_alloc.
  void SetCapacity(int64_t size);
  const std::vector<uint8_t>& Bytes() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};
