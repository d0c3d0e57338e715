#include "FSSFPack.h"

#include <atomic>
#include <cstring>

#include "CodecPath.h"

// Every x86-64 processor has SSE2, so there the SSE2 path is built like the rest. The
// 32-bit build compiles only the functions of that path for SSE2 and takes it after a
// check of the processor.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#define CODEC_SSE2_PATH 1
#ifdef __SSE2__
#define SSE2_FUNCTION
#else
#define SSE2_FUNCTION __attribute__((target("sse2")))
#endif
#endif

namespace {

constexpr int32_t kLongCountMin = 256;  // counts from here on take three bytes
constexpr int32_t kMarkerMinRun = 4;    // shortest run coded as a run in a marker block
constexpr int32_t kPositionMinRun = 5;  // and in a position block
constexpr int32_t kWindow = 64;         // bytes scanned at once

inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t Get16(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8);
}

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

// Word-at-a-time helpers. Bytes are loaded little-endian, so byte j of an area is
// bits 8j to 8j + 7 of the word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word scans assume little-endian");

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The high bit of byte j is set exactly where byte j of x is 0.
inline uint64_t ZeroBytes(uint64_t x) {
  return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// Like ZeroBytes, but exact only up to the first zero byte, and quicker.
inline uint64_t FirstZeroByte(uint64_t x) {
  return (x - kEachByte) & ~x & kHighBits;
}

inline int32_t FirstByte(uint64_t mask) {
  return __builtin_ctzll(mask) >> 3;
}

// End of the stretch of bytes equal to source[i] that starts at i.
int32_t RunEnd(const uint8_t* source, int32_t i, int32_t n) {
  const uint64_t fill = source[i] * kEachByte;
  int32_t end = i + 1;
  for (; end <= n - 8; end += 8) {
    const uint64_t differ = Load64(source + end) ^ fill;
    if (differ) return end + FirstByte(differ);
  }
  while (end < n && source[end] == source[i]) ++end;
  return end;
}

// Nonzero when byte 0, 2, 4 or 6 of the word equals the byte after it.
inline uint64_t EvenPairsEqual(uint64_t word) {
  constexpr uint64_t kOddBytes = 0xFF00FF00FF00FF00;
  return FirstZeroByte((word ^ (word >> 8)) | kOddBytes);
}

// First position at or after i from which kMinRun bytes are equal, or n when there
// is none. A quick test looks at every second neighbour pair of a 16-byte window: a
// run holds at least three equal pairs in a row, so a window whose tested pairs all
// differ holds no run start but perhaps its last, which the next window covers. Only
// around an equal tested pair are starts checked exactly, eight pairs at a time: byte
// j of the pair mask is set where byte j equals byte j + 1, and a run starts where
// kMinRun - 1 pairs in a row are set.
template <int32_t kMinRun>
int32_t FindRun(const uint8_t* source, int32_t i, int32_t n) {
  constexpr int32_t kStartsPerWord = 10 - kMinRun;  // starts whose pairs lie in a word
  int32_t next = i;                                 // first start not yet ruled out
  for (; i <= n - 24; i += 16) {
    if (!(EvenPairsEqual(Load64(source + i)) | EvenPairsEqual(Load64(source + i + 8)))) {
      if (next < i + 15) next = i + 15;
      continue;
    }
    for (; next < i + 15; next += kStartsPerWord) {
      const uint64_t pairs = ZeroBytes(Load64(source + next) ^ Load64(source + next + 1));
      uint64_t starts = pairs;
      for (int32_t k = 1; k < kMinRun - 1; ++k) starts &= pairs >> (8 * k);
      if (starts) return next + FirstByte(starts);
    }
  }
  for (; next <= n - kMinRun; ++next) {
    int32_t j = 1;
    while (j < kMinRun && source[next + j] == source[next]) ++j;
    if (j == kMinRun) return next;
  }
  return n;
}

// Lowest byte value absent from the block, or -1 when all 256 occur. Stops as soon as
// all values have been seen, and skips words equal to the one before, whose bytes are
// marked already.
int32_t FindMarker(const uint8_t* source, int32_t n) {
  constexpr int32_t kStretch = 256;  // bytes between checks for all values present
  uint8_t present[256] = {};
  present[source[0]] = 1;
  uint64_t previous = source[0] * kEachByte;
  int32_t i = 0;
  while (i < n) {
    const int32_t stretchEnd = n - i > kStretch ? i + kStretch : n;
    for (; i <= stretchEnd - 8; i += 8) {
      const uint64_t word = Load64(source + i);
      if (word == previous) continue;
      previous = word;
      for (int32_t k = 0; k < 8; ++k) present[source[i + k]] = 1;
    }
    for (; i < stretchEnd; ++i) present[source[i]] = 1;
    uint64_t all = kEachByte;
    for (int32_t v = 0; v < 256; v += 8) all &= Load64(present + v);
    if (all == kEachByte) return -1;
  }
  for (int32_t v = 0; v < 256; ++v) {
    if (!present[v]) return v;
  }
  return -1;
}

// The scans of the plain path: words of eight bytes in general-purpose registers.
struct PlainScan {
  // Copies source[i] on to out up to the first run of kMinRun equal bytes, or to n when
  // there is none, and gives where it stopped. It may write as far as the copy of all of
  // source[i, n) would reach; the caller overwrites what lies past the stop.
  template <int32_t kMinRun>
  static int32_t CopyLiterals(const uint8_t* source, int32_t i, int32_t n, uint8_t* out) {
    const int32_t run = FindRun<kMinRun>(source, i, n);
    std::memcpy(out, source + i, run - i);
    return run;
  }

  // Bit j is set where p[j] is the marker, for the kWindow bytes from p on.
  static uint64_t MarkerBits(const uint8_t* p, uint8_t marker) {
    uint64_t bits = 0;
    for (int32_t k = 0; k < kWindow; ++k) bits |= uint64_t{p[k] == marker} << k;
    return bits;
  }
};

#ifdef CODEC_SSE2_PATH
// The same scans on 16 bytes at once.
struct Sse2Scan {
  // Literals go out kWindow bytes at a time as they are scanned. A quick test per
  // window looks for starts of three equal bytes, which a run holds, with one compare
  // of each byte against each of its next two neighbours; only where it finds one are
  // the further neighbours compared.
  template <int32_t kMinRun>
  static SSE2_FUNCTION int32_t CopyLiterals(const uint8_t* source, int32_t i, int32_t n,
                                            uint8_t* out) {
    const int32_t start = i;
    for (; n - i >= kWindow - 1 + kMinRun; i += kWindow) {
      __m128i bytes[kParts];
      __m128i three[kParts];
      for (int32_t k = 0; k < kParts; ++k) {
        const uint8_t* p = source + i + 16 * k;
        bytes[k] = Load(p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - start) + 16 * k), bytes[k]);
        three[k] = _mm_and_si128(_mm_cmpeq_epi8(bytes[k], Load(p + 1)),
                                 _mm_cmpeq_epi8(bytes[k], Load(p + 2)));
      }
      const __m128i any =
          _mm_or_si128(_mm_or_si128(three[0], three[1]), _mm_or_si128(three[2], three[3]));
      if (_mm_movemask_epi8(any) == 0) continue;
      uint64_t starts = Bits(three);
      for (int32_t j = 3; j < kMinRun; ++j) {
        __m128i equal[kParts];
        for (int32_t k = 0; k < kParts; ++k) {
          equal[k] = _mm_cmpeq_epi8(bytes[k], Load(source + i + 16 * k + j));
        }
        starts &= Bits(equal);
      }
      if (starts) return i + __builtin_ctzll(starts);
    }
    return PlainScan::CopyLiterals<kMinRun>(source, i, n, out + (i - start));
  }

  static SSE2_FUNCTION uint64_t MarkerBits(const uint8_t* p, uint8_t marker) {
    const __m128i markers = _mm_set1_epi8(static_cast<char>(marker));
    __m128i hits[kParts];
    for (int32_t k = 0; k < kParts; ++k) hits[k] = _mm_cmpeq_epi8(Load(p + 16 * k), markers);
    return Bits(hits);
  }

 private:
  static constexpr int32_t kParts = kWindow / 16;  // registers of a window

  static SSE2_FUNCTION __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }

  // The byte masks of a window as bits, its first byte in bit 0.
  static SSE2_FUNCTION uint64_t Bits(const __m128i (&masks)[kParts]) {
    uint64_t bits = 0;
    for (int32_t k = 0; k < kParts; ++k) {
      bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(masks[k]))} << (16 * k);
    }
    return bits;
  }
};

// The path the codec takes: chosen once from the processor, changed only by
// SelectCodecPath. Until it is set, while static objects are built, it is the plain one.
bool ProcessorHasSse2() {
#ifdef __SSE2__
  return true;
#else
  // Asked directly: __builtin_cpu_supports brings libgcc's recognition of every
  // processor model, some 5 KB.
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
#endif
}

std::atomic<bool> sse2Path{ProcessorHasSse2()};

bool UseSse2() {
  return sse2Path.load(std::memory_order_relaxed);
}
#else
// Without x86 there is only the plain path.
using Sse2Scan = PlainScan;
bool ProcessorHasSse2() {
  return false;
}
bool UseSse2() {
  return false;
}
#endif

template <class Scan>
int32_t PackMarkerBlock(const uint8_t* source, uint8_t* dest, int32_t n, uint8_t marker) {
  Put16(dest, marker);
  uint8_t* out = dest + 2;
  for (int32_t i = 0;;) {
    const int32_t run = Scan::template CopyLiterals<kMarkerMinRun>(source, i, n, out);
    out += run - i;
    if (run == n) break;
    i = RunEnd(source, run, n);
    *out++ = marker;
    *out++ = source[run];
    out = PutCount(out, i - run - 1);
  }
  return static_cast<int32_t>(out - dest);
}

// The entries of the runs are collected downward from the tail of the block's
// n + 2 byte area (the first at n - 1) and moved behind the data section at the
// end, which puts them in reverse order. Every run saves at least three bytes of
// the data section, so neither it nor the literals copied ahead of the scan reach
// the collected entries.
template <class Scan>
int32_t PackPositionBlock(const uint8_t* source, uint8_t* dest, int32_t n) {
  uint8_t* out = dest + 2;
  uint8_t* entries = dest + n + 1;  // lowest byte of the collected entries
  for (int32_t i = 0;;) {
    const int32_t run = Scan::template CopyLiterals<kPositionMinRun>(source, i, n, out);
    out += run - i;
    if (run == n) break;
    *out++ = source[run];  // the fill byte stands as a literal
    i = RunEnd(source, run, n);
    entries -= 2;
    Put16(entries, static_cast<uint32_t>(out - dest));
    out = PutCount(out, i - run - 1);
  }
  const int32_t dataEnd = static_cast<int32_t>(out - dest);
  Put16(dest, static_cast<uint32_t>(dataEnd));
  const int32_t entryBytes = static_cast<int32_t>(dest + n + 1 - entries);
  std::memmove(out, entries, entryBytes);
  return dataEnd + entryBytes;
}

// The destination of a decoder. Every write is checked against its end. Short pieces
// go as fixed-size stores where source and destination have that much room: the
// bytes past the piece stay inside the destination and are overwritten by what
// follows.
struct Output {
  uint8_t* at;
  uint8_t* const end;

  // Copies n bytes from p, which has `readable` bytes from p on; up to kWide bytes in
  // one fixed-size copy.
  template <int32_t kWide>
  bool Copy(const uint8_t* p, int32_t n, int32_t readable) {
    if (n > end - at) return false;
    if (n <= kWide && readable >= kWide && end - at >= kWide) {
      std::memcpy(at, p, kWide);
    } else if (n > 0) {  // an empty destination may be a null pointer
      std::memcpy(at, p, n);
    }
    at += n;
    return true;
  }

  bool Fill(uint8_t value, int32_t n) {
    if (n > end - at) return false;
    if (n <= 32 && end - at >= 32) {
      std::memset(at, value, 32);
    } else {
      std::memset(at, value, n);
    }
    at += n;
    return true;
  }

  // Copies `literals` bytes from p as Copy does, then writes a run of n fill bytes. The
  // common case, short literals and a short run, takes one branch and two fixed stores.
  bool Piece(const uint8_t* p, int32_t literals, int32_t readable, uint8_t fill, int32_t n) {
    if (literals <= 32 && n <= 32 && readable >= 32 && end - at >= 64) {
      std::memcpy(at, p, 32);
      std::memset(at + literals, fill, 32);
      at += literals + n;
      return true;
    }
    return Copy<32>(p, literals, readable) && Fill(fill, n);
  }
};

// Writes the run of the token at p, of which `readable` bytes can be read. Gives the
// length of the token, or 0 when it is cut off or the run overruns the destination.
inline int32_t UnpackRun(const uint8_t* p, int32_t readable, Output& out) {
  if (readable < 3) return 0;
  int32_t count = p[2];
  int32_t tokenLength = 3;
  if (count == 0) {
    if (readable < 5) return 0;
    count = static_cast<int32_t>(Get16(p + 3));
    tokenLength = 5;
  }
  return out.Fill(p[1], count + 1) ? tokenLength : 0;
}

// Gives false when the block is damaged or overruns the destination. Finding each
// marker by a fresh scan from the one before would chain every token to a load and a
// scan; instead the markers of a whole window are found at once and the tokens are
// taken from its bit mask. Count bytes that equal the marker are skipped with their
// token.
template <class Scan>
bool UnpackMarkerBlock(const uint8_t* block, int32_t length, Output& out) {
  const uint8_t marker = block[0];
  int32_t i = 2;
  while (length - i >= kWindow) {
    const uint64_t markers = Scan::MarkerBits(block + i, marker);
    int32_t at = 0;  // within the window
    for (;;) {
      const uint64_t ahead = at < kWindow ? markers >> at : 0;
      const int32_t literals = ahead ? __builtin_ctzll(ahead) : kWindow - at;
      // The literals lie inside the window, so one fixed copy of its size takes them.
      if (!out.Copy<kWindow>(block + i + at, literals, length - i - at)) return false;
      at += literals;
      // A token this close to the end may reach past the window: the next one takes it.
      if (at > kWindow - 5) break;
      const int32_t token = UnpackRun(block + i + at, kWindow - at, out);
      if (token == 0) return false;
      at += token;
    }
    i += at;
  }
  while (i < length) {
    if (block[i] == marker) {
      const int32_t token = UnpackRun(block + i, length - i, out);
      if (token == 0) return false;
      i += token;
    } else {
      if (out.at == out.end) return false;
      *out.at++ = block[i++];
    }
  }
  return true;
}

bool UnpackPositionBlock(const uint8_t* block, int32_t length, Output& out) {
  const int32_t dataEnd = static_cast<int32_t>(Get16(block));
  if (dataEnd > length || (length - dataEnd) % 2 != 0) return false;
  int32_t cursor = 2;
  for (int32_t entry = length - 2; entry >= dataEnd; entry -= 2) {
    const int32_t countAt = static_cast<int32_t>(Get16(block + entry));
    // The fill byte must lie at or after the cursor, the count inside the data section.
    if (countAt - 1 < cursor || countAt >= dataEnd) return false;
    const uint8_t* const literals = block + cursor;
    const int32_t literalCount = countAt - 1 - cursor;
    const int32_t readable = length - cursor;
    int32_t count = block[countAt];
    cursor = countAt + 1;
    if (count == 0) {
      if (dataEnd - cursor < 2) return false;
      count = static_cast<int32_t>(Get16(block + cursor));
      cursor += 2;
    }
    if (!out.Piece(literals, literalCount, readable, block[countAt - 1], count + 1)) {
      return false;
    }
  }
  return out.Copy<32>(block + cursor, dataEnd - cursor, length - cursor);
}

template <class Scan>
int32_t PackBlockWith(const uint8_t* source, uint8_t* dest, int32_t n) {
  const int32_t marker = FindMarker(source, n);
  return marker >= 0 ? PackMarkerBlock<Scan>(source, dest, n, static_cast<uint8_t>(marker))
                     : PackPositionBlock<Scan>(source, dest, n);
}

}  // namespace

bool SelectCodecPath(CodecPath path) {
  if (path == CodecPath::kSse2 && !ProcessorHasSse2()) return false;
#ifdef CODEC_SSE2_PATH
  sse2Path.store(path == CodecPath::kSse2, std::memory_order_relaxed);
#endif
  return true;
}

int32_t PackBound(int32_t n) {
  const int32_t blocks = n / kPackBlockSize + (n % kPackBlockSize != 0 ? 1 : 0);
  return n + 4 + 4 * blocks;
}

int32_t PackBlock(const uint8_t* source, uint8_t* dest, int32_t n) {
  return UseSse2() ? PackBlockWith<Sse2Scan>(source, dest, n)
                   : PackBlockWith<PlainScan>(source, dest, n);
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
  Output out{dest, dest + destSize};
  const bool sound = Get16(block) >= 256 ? UnpackPositionBlock(block, blockLength, out)
                     : UseSse2()         ? UnpackMarkerBlock<Sse2Scan>(block, blockLength, out)
                                         : UnpackMarkerBlock<PlainScan>(block, blockLength, out);
  return sound ? static_cast<int32_t>(out.at - dest) : -1;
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

int64_t PackBound64(int64_t n) {
  return n + 4 + 4 * ((n + kPackBlockSize - 1) / kPackBlockSize);
}

namespace {

// The most that a block of blockLength bytes can unpack to: a marker block's tokens
// give at most one byte each, 256 for a short run (three bytes) and the whole block
// for a long run (five bytes); a position block's header lies in its bounds and keeps
// the entries whole.
int32_t MostUnpackedBy(const uint8_t* block, int32_t blockLength) {
  const int32_t header = static_cast<int32_t>(Get16(block));
  if (header >= 256) {
    const bool sound = header >= 258 && header <= blockLength && (blockLength - header) % 2 == 0;
    return sound ? kPackBlockSize : 0;
  }
  const int32_t tokens = blockLength - 2;
  if (tokens < 3) return tokens;
  if (tokens < 5) return 256 + (tokens - 3);
  return kPackBlockSize;
}

}  // namespace

bool IsSoundPackedLayout(const uint8_t* chunks, int64_t length, int64_t size) {
  constexpr int64_t kInt32Max = 0x7FFFFFFF;
  if (size < 0 || size > kInt32Max || length < 0 || length > kInt32Max - 4) return false;
  int64_t left = size;  // bytes that the remaining blocks must give
  for (int64_t read = 0; read < length;) {
    if (length - read < 2) return false;
    const int32_t blockLength = static_cast<int32_t>(Get16(chunks + read));
    read += 2;
    if (blockLength < 3 || blockLength > length - read || left == 0) return false;
    const int64_t asked = left < kPackBlockSize ? left : kPackBlockSize;
    if (MostUnpackedBy(chunks + read, blockLength) < asked) return false;
    left -= asked;
    read += blockLength;
  }
  return left == 0;
}

int32_t UnpackPackedBuffer(const uint8_t* packed, int64_t length, TUnpackDestination& destination) {
  if (length < 4) return -1;
  const uint32_t claimed = Get16(packed) | Get16(packed + 2) << 16;
  if (!IsSoundPackedLayout(packed + 4, length - 4, claimed)) return -1;
  // A sound layout keeps the size and the chunk area within the signed 32-bit range, and
  // gives whole chunks, a full block each but the last.
  const int32_t size = static_cast<int32_t>(claimed);
  const uint8_t* chunk = packed + 4;
  uint8_t* area = nullptr;
  int32_t capacity = 0;
  for (int32_t done = 0; done < size;) {
    const int32_t blockLength = static_cast<int32_t>(Get16(chunk));
    const int32_t asked = size - done < kPackBlockSize ? size - done : kPackBlockSize;
    if (done + asked > capacity) {
      // Twice the room, or what the block needs, but never more than the size.
      const int32_t needed = done + asked;
      capacity = capacity > size - capacity ? size : needed > 2 * capacity ? needed : 2 * capacity;
      area = destination.Grow(capacity);
      if (!area) return -1;
    }
    if (UnpackBlock(chunk + 2, area + done, blockLength, asked) != asked) return -1;
    done += asked;
    chunk += 2 + blockLength;
  }
  return size;
}
