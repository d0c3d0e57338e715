/*
 * Implements the exact reads and writes on top of each stream's own Read and Write, an in-place
 * read that returns a pointer into the read-only area when ReadOnlyArea gives one, and the two
 * memory streams, which share the seek arithmetic and the bounded copy. A read-only stream clamps
 * each seek into [0, size]; a memory stream clamps only at 0, so its position can lie past the
 * end, where a read copies nothing and a write grows the data.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"

namespace {

int64_t Clamp(int64_t position, int64_t size) {
  return std::clamp<int64_t>(position, 0, size);
}

int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      return offset;
    case TSeekOrigin::soCurrent:
      return position + offset;
    case TSeekOrigin::soEnd:
      return size + offset;
  }
  return position;
}

int32_t CopyOut(const uint8_t* data, int64_t size, int64_t& position, void* buffer, int32_t count) {
  if (count <= 0 || position >= size) return 0;
  // n is never more than count, so it fits int32_t: with size 10, position 7 and count 5, 3 bytes
  // are copied and the position ends at 10.
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
  std::memcpy(buffer, data + position, n);
  position += n;
  return n;
}

// Raised out of line, so that the program holds the code of the raise once.
[[noreturn]] void RaiseReadError() {
  throw EReadError();
}

}  // namespace

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && Read(buffer, count) != count)) RaiseReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && Write(buffer, count) != count)) throw EWriteError();
}

const uint8_t* TStream::ReadInPlace(int32_t count, std::vector<uint8_t>& copy) {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  // Checked before anything moves, so a failure leaves the position and copy as they were: size
  // 10, position 8, count 3 raises.
  if (count < 0 || count > Size() - position) RaiseReadError();
  if (const uint8_t* area = ReadOnlyArea()) {
    Seek(position + count, TSeekOrigin::soBeginning);
    return area + position;
  }
  copy.resize(count);
  ReadBuffer(copy.data(), count);
  return copy.data();
}

int64_t TStream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

int32_t TReadOnlyMemoryStream::Read(void* buffer, int32_t count) {
  return CopyOut(FData, FSize, FPosition, buffer, count);
}

int32_t TReadOnlyMemoryStream::Write(const void*, int32_t) {
  return 0;
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = Clamp(SeekTarget(offset, origin, FPosition, FSize), FSize);
  return FPosition;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  return CopyOut(FData.data(), static_cast<int64_t>(FData.size()), FPosition, buffer, count);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count;
  // After a seek past the end the gap is zero-filled: with size 4 and position 6, writing 2 bytes
  // gives size 8 with bytes 4 and 5 zero.
  if (end > static_cast<int64_t>(FData.size())) FData.resize(end);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t size = static_cast<int64_t>(FData.size());
  FPosition = std::max<int64_t>(0, SeekTarget(offset, origin, FPosition, size));
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  size = std::max<int64_t>(0, size);
  FData.reserve(static_cast<size_t>(size));  // exactly: resize alone may take twice as much
  FData.resize(static_cast<size_t>(size));
  // Shrinking pulls the position back to the new end.
  FPosition = std::min(FPosition, size);
}
