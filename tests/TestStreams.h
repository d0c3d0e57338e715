// Streams for the tests of readers that take bytes in place (TStream::ReadInPlace): one
// over memory that counts the bytes copied out of it by Read, and one over the same
// bytes that does not lie in memory, as a file would not.
#pragma once

#include <cstdint>

#include "Streams.h"

class TCountingMemoryStream : public TReadOnlyMemoryStream {
 public:
  using TReadOnlyMemoryStream::TReadOnlyMemoryStream;
  int32_t Read(void* buffer, int32_t count) override {
    const int32_t read = TReadOnlyMemoryStream::Read(buffer, count);
    Copied += read;
    return read;
  }

  int64_t Copied = 0;
};

class TStreamOutsideMemory : public TStream {
 public:
  TStreamOutsideMemory(const void* data, int64_t size) : FBytes(data, size) {}
  int32_t Read(void* buffer, int32_t count) override { return FBytes.Read(buffer, count); }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FBytes.Seek(offset, origin); }

 private:
  TReadOnlyMemoryStream FBytes;
};
