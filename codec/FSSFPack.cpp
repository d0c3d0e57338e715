#include "FSSFPack.h"

#include <cstring>

namespace {

constexpr int32_t kLongCountMin = 256;  // counts from here on take three bytes

inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }

// Writes a run count K: one byte below 256, else 0 followed by K as 16 bits.
inline uint8_t* PutCount(uint8_t* out, int32_t count) {
  if (count < kLongCountMin) {
    *out++ = static_cast<uint8_t>(count);
  } else {
    out[0] = 0;
    Put16(out + 1, static_cast<uint32_t>(count));
    out += 3;
  }
  return out;
}

// Length of the stretch of bytes equal to source[i] that starts at i.
inline int32_t RunLength(const uint8_t* source, int32_t i, int32_t n) {
  const uint8_t fill = source[i];
  int32_t end = i + 1;
  while (end < n && source[end] == fill) ++end;
  return end - i;
}

// True when the minRun bytes from i on are all equal (the caller checks the bounds).
inline bool RunStarts(const uint8_t* p, int32_t minRun) {
  for (int32_t j = 1; j < minRun; ++j) {
    if (p[j] != p[0]) return false;
  }
  return true;
}

// Lowest byte value absent from the block, or -1 when all 256 occur.
int32_t FindMarker(const uint8_t* source, int32_t n) {
  bool present[256] = {};
  for (int32_t i = 0; i < n; ++i) present[source[i]] = true;
  for (int32_t v = 0; v < 256; ++v) {
    if (!present[v]) return v;
  }
  return -1;
}

int32_t PackMarkerBlock(const uint8_t* source, uint8_t* dest, int32_t n, uint8_t marker) {
  constexpr int32_t kMinRun = 4;
  Put16(dest, marker);
  uint8_t* out = dest + 2;
  int32_t literals = 0;  // start of the pending literal stretch
  int32_t i = 0;
  while (i <= n - kMinRun) {
    if (source[i] != source[i + 1] || !RunStarts(source + i, kMinRun)) {
      ++i;
      continue;
    }
    std::memcpy(out, source + literals, i - literals);
    out += i - literals;
    const int32_t length = RunLength(source, i, n);
    *out++ = marker;
    *out++ = source[i];
    out = PutCount(out, length - 1);
    i += length;
    literals = i;
  }
  std::memcpy(out, source + literals, n - literals);
  out += n - literals;
  return static_cast<int32_t>(out - dest);
}

// The entries of the runs are collected downward from the tail of the block's
// n + 2 byte area (the first at n - 1) and moved behind the data section at the
// end, which puts them in reverse order. Every run saves at least three bytes of
// the data section, so it never reaches the collected entries.
int32_t PackPositionBlock(const uint8_t* source, uint8_t* dest, int32_t n) {
  constexpr int32_t kMinRun = 5;
  uint8_t* out = dest + 2;
  uint8_t* entries = dest + n + 1;  // lowest byte of the collected entries
  int32_t literals = 0;
  int32_t i = 0;
  while (i <= n - kMinRun) {
    if (source[i] != source[i + 1] || !RunStarts(source + i, kMinRun)) {
      ++i;
      continue;
    }
    // The literals and the fill byte are copied as they stand.
    std::memcpy(out, source + literals, i + 1 - literals);
    out += i + 1 - literals;
    const int32_t length = RunLength(source, i, n);
    entries -= 2;
    Put16(entries, static_cast<uint32_t>(out - dest));
    out = PutCount(out, length - 1);
    i += length;
    literals = i;
  }
  std::memcpy(out, source + literals, n - literals);
  out += n - literals;
  const int32_t dataEnd = static_cast<int32_t>(out - dest);
  Put16(dest, static_cast<uint32_t>(dataEnd));
  const int32_t entryBytes = static_cast<int32_t>(dest + n + 1 - entries);
  std::memmove(out, entries, entryBytes);
  return dataEnd + entryBytes;
}

// Writes count + 1 copies of fill, or fails when they do not fit.
inline bool PutRun(uint8_t* dest, int32_t& written, int32_t destSize, uint8_t fill, int32_t count) {
  if (count + 1 > destSize - written) return false;
  std::memset(dest + written, fill, count + 1);
  written += count + 1;
  return true;
}

inline bool PutBytes(uint8_t* dest, int32_t& written, int32_t destSize, const uint8_t* p,
                     int32_t n) {
  if (n == 0) return true;
  if (n > destSize - written) return false;
  std::memcpy(dest + written, p, n);
  written += n;
  return true;
}

int32_t UnpackMarkerBlock(const uint8_t* block, uint8_t* dest, int32_t length, int32_t destSize) {
  const uint8_t marker = block[0];
  int32_t written = 0;
  int32_t i = 2;
  while (i < length) {
    const void* found = std::memchr(block + i, marker, length - i);
    const int32_t next =
        found ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - block) : length;
    if (!PutBytes(dest, written, destSize, block + i, next - i)) return -1;
    if (next == length) break;
    if (length - next < 3) return -1;  // run token cut off
    const uint8_t fill = block[next + 1];
    int32_t count = block[next + 2];
    i = next + 3;
    if (count == 0) {
      if (length - i < 2) return -1;
      count = static_cast<int32_t>(Get16(block + i));
      i += 2;
    }
    if (!PutRun(dest, written, destSize, fill, count)) return -1;
  }
  return written;
}

int32_t UnpackPositionBlock(const uint8_t* block, uint8_t* dest, int32_t length,
                            int32_t destSize) {
  const int32_t dataEnd = static_cast<int32_t>(Get16(block));
  if (dataEnd > length || (length - dataEnd) % 2 != 0) return -1;
  int32_t written = 0;
  int32_t cursor = 2;
  for (int32_t entry = length - 2; entry >= dataEnd; entry -= 2) {
    const int32_t countAt = static_cast<int32_t>(Get16(block + entry));
    // The fill byte must lie at or after the cursor, the count inside the data section.
    if (countAt - 1 < cursor || countAt >= dataEnd) return -1;
    if (!PutBytes(dest, written, destSize, block + cursor, countAt - 1 - cursor)) return -1;
    const uint8_t fill = block[countAt - 1];
    int32_t count = block[countAt];
    cursor = countAt + 1;
    if (count == 0) {
      if (dataEnd - cursor < 2) return -1;
      count = static_cast<int32_t>(Get16(block + cursor));
      cursor += 2;
    }
    if (!PutRun(dest, written, destSize, fill, count)) return -1;
  }
  if (!PutBytes(dest, written, destSize, block + cursor, dataEnd - cursor)) return -1;
  return written;
}

}  // namespace

int32_t PackBound(int32_t n) {
  const int32_t blocks = n / kPackBlockSize + (n % kPackBlockSize != 0 ? 1 : 0);
  return n + 4 + 4 * blocks;
}

int32_t PackBlock(const uint8_t* source, uint8_t* dest, int32_t n) {
  const int32_t marker = FindMarker(source, n);
  return marker >= 0 ? PackMarkerBlock(source, dest, n, static_cast<uint8_t>(marker))
                     : PackPositionBlock(source, dest, n);
}

int32_t PackBuffer(const uint8_t* source, uint8_t* dest, int32_t n) {
  const uint32_t size = static_cast<uint32_t>(n);
  Put16(dest, size & 0xFFFF);
  Put16(dest + 2, size >> 16);
  uint8_t* out = dest + 4;
  for (int32_t done = 0; done < n;) {
    const int32_t blockInput = n - done < kPackBlockSize ? n - done : kPackBlockSize;
    const int32_t blockLength = PackBlock(source + done, out + 2, blockInput);
    Put16(out, static_cast<uint32_t>(blockLength));
    out += 2 + blockLength;
    done += blockInput;
  }
  return static_cast<int32_t>(out - dest);
}

int32_t UnpackBlock(const uint8_t* block, uint8_t* dest, int32_t blockLength, int32_t destSize) {
  if (blockLength < 2 || destSize < 0) return -1;
  return Get16(block) < 256 ? UnpackMarkerBlock(block, dest, blockLength, destSize)
                            : UnpackPositionBlock(block, dest, blockLength, destSize);
}

int32_t UnpackBuffer(const uint8_t* chunks, uint8_t* dest, int32_t length, int32_t destSize) {
  if (length < 0 || destSize < 0) return -1;
  int32_t written = 0;
  int32_t read = 0;
  while (read < length) {
    if (length - read < 2) return -1;
    const int32_t blockLength = static_cast<int32_t>(Get16(chunks + read));
    read += 2;
    if (blockLength > length - read) return -1;
    const int32_t n = UnpackBlock(chunks + read, dest + written, blockLength, destSize - written);
    if (n < 0) return -1;
    written += n;
    read += blockLength;
  }
  return written;
}
