// Run-length block codec for stored files.
//
// The input is cut into blocks of at most 65,533 bytes. A block in which some byte
// value is absent becomes a marker block: the lowest absent value escapes every run.
// A block that holds all 256 values becomes a position block: runs stand unescaped
// among the literals, and a table of 16-bit offsets at the end of the block says
// where they are. A packed buffer is the 32-bit unpacked size followed by one chunk
// per block: a 16-bit block length, then the block. All integers are little-endian.
//
// The codec allocates nothing and keeps no state between calls but the choice of its
// code path (CodecPath.h), made once, which never changes the output; the caller
// provides and sizes every area. Decoders never read outside the data they are given
// nor write outside their destination: damaged data gives -1.
#pragma once

#include <cstdint>

// Largest input of one block.
constexpr int32_t kPackBlockSize = 65533;

// Capacity that PackBuffer needs for n input bytes (exact: some input reaches it).
int32_t PackBound(int32_t n);

// Packs n bytes of source into dest (at least PackBound(n) bytes): the unpacked size,
// then the chunks. Gives the length of the packed buffer.
int32_t PackBuffer(const uint8_t* source, uint8_t* dest, int32_t n);

// Packs one block of 1 to 65,533 bytes into dest (at least n + 2 bytes). Gives the
// block length.
int32_t PackBlock(const uint8_t* source, uint8_t* dest, int32_t n);

// Unpacks the chunks of a packed buffer (without its leading size) of the given
// length into dest, which holds destSize bytes. Gives the number of bytes written,
// or -1 when the chunks are damaged or would overrun dest. Bytes of dest past those
// written may be used as scratch.
int32_t UnpackBuffer(const uint8_t* chunks, uint8_t* dest, int32_t length, int32_t destSize);

// Unpacks one block of blockLength bytes into dest, which holds destSize bytes.
// Gives the number of bytes written, or -1 when the block is damaged or would
// overrun dest. Bytes of dest past those written may be used as scratch.
int32_t UnpackBlock(const uint8_t* block, uint8_t* dest, int32_t blockLength, int32_t destSize);

// PackBound for sizes of any file: no overflow up to the largest 64-bit size that a
// packed buffer could describe.
int64_t PackBound64(int64_t n);

// Tells whether chunks (a chunk area of length bytes, without the leading size) can
// be the packed form of size bytes, before any memory is sized after size: size and
// length within the format's signed 32-bit limits, whole chunks that use up the area,
// ceil(size / 65,533) of them, every block at least a header and one byte, and every
// block able, by its kind and length, to unpack to the bytes its place asks of it
// (65,533 for all but the last). Reads only the length fields and block headers; a
// sound layout may still hold damaged blocks, which the decoders find.
bool IsSoundPackedLayout(const uint8_t* chunks, int64_t length, int64_t size);

// Unpacking a whole packed buffer, into memory that the caller grows.
//
// UnpackPackedBuffer is the inverse of PackBuffer. It reads the unpacked size once and has
// IsSoundPackedLayout judge the chunks against it before it asks for any memory, then
// unpacks block by block. The codec still allocates nothing: it asks the caller's
// TUnpackDestination for room only when the next block needs more, doubling the room up
// to the unpacked size. So memory follows the blocks that really unpack: a buffer that
// claims much and holds a damaged block costs at most three times the bytes unpacked
// before that block plus two blocks (the former area and the grown one), whatever its
// size field says, and a sound buffer ends in an area of exactly its unpacked size.

// The memory into which UnpackPackedBuffer writes.
class TUnpackDestination {
 public:
  // Gives an area of at least capacity bytes (more than at the call before) that begins
  // with the bytes of the area given before, or null when it cannot. What it raises
  // passes through the codec.
  virtual uint8_t* Grow(int32_t capacity) = 0;

 protected:
  ~TUnpackDestination() = default;
};

// Unpacks the packed buffer of length bytes at packed (the unpacked size, then the
// chunks) into destination. Gives the unpacked size, or -1 when the buffer is cut short,
// its chunks cannot give exactly its size or are damaged, or Grow gave null; the area
// then holds undefined bytes. Grow is not called for an empty buffer; after a success its
// last call asked for exactly the unpacked size.
int32_t UnpackPackedBuffer(const uint8_t* packed, int64_t length, TUnpackDestination& destination);
