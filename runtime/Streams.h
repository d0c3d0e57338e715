// Byte streams: a plain read that copies what is there, an exact read and write that
// raise EReadError / EWriteError when they cannot move every byte, a read that takes the
// bytes in place where they lie in a read-only area, and streams over memory that grows
// (TMemoryStream) or over a read-only area such as a resource (TReadOnlyMemoryStream).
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
  // Moves past the next count bytes and gives them: where they lie when the stream is a
  // view of a read-only area (they then live as long as the area), else copied into copy,
  // which is sized only once the bytes are known to be there. Raises EReadError when fewer
  // remain.
  const uint8_t* ReadInPlace(int32_t count, std::vector<uint8_t>& copy);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size();
  // Bytes between the position and the end.
  int64_t Remaining() { return Size() - Position(); }

 protected:
  // The read-only area that the stream is a view of; null when it is none.
  virtual const uint8_t* ReadOnlyArea() { return nullptr; }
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

 protected:
  const uint8_t* ReadOnlyArea() override { return FData; }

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
  // Sets the size; new bytes are zero. Memory grows to exactly that size, so that growing
  // in steps that the caller chooses (doubling, say) ends in an area of exactly the final
  // size. Raises std::bad_alloc when memory is short.
  void SetSize(int64_t size);
  const std::vector<uint8_t>& Bytes() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};
