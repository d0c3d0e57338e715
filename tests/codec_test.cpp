/*
 * Checks the byte codec on every code path this processor can select, through exact expected
 * bytes, frozen hashes of packed output, round trips and damaged input. A packed buffer, as Pack
 * and Unpack below build and read it, is a 4-byte little-endian size followed by chunks, each a
 * 2-byte little-endian length and one block. A block begins with a 2-byte header that is either a
 * marker (a value under 256) or, in a position block, the offset where its data ends.
 * Parameterized suites pair each path with a table case and select the path in SetUp, so each case
 * runs once per path. The last part feeds whole buffers to UnpackPackedBuffer through a
 * destination that records each growth it is asked for.
 */
#include "FSSFPack.h"

#include "CodecPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Every case runs on each of the codec's paths that the processor has: the plain one,
// which processors without SSE2 take, and the SSE2 one, the default where it is there.
std::vector<CodecPath> PathsOfThisProcessor() {
  // SelectCodecPath gives false for a path the processor lacks, so only selectable paths are kept;
  // each test selects its own path again in SetUp.
  std::vector<CodecPath> paths;
  for (const CodecPath path : {CodecPath::kPlain, CodecPath::kSse2}) {
    if (SelectCodecPath(path)) paths.push_back(path);
  }
  return paths;
}

// Computed once at start-up; every parameterized suite below takes its paths from it.
const std::vector<CodecPath> kPaths = PathsOfThisProcessor();

std::string PathName(CodecPath path) {
  // Only two paths exist, so any path that is not plain is named Sse2; the name becomes part of
  // each test's name.
  return path == CodecPath::kPlain ? "Plain" : "Sse2";
}

// The cases of the codec without data of their own, each on every path.
class Codec : public testing::TestWithParam<CodecPath> {
 protected:
  // kPaths holds only paths that were selectable at start-up, so a failure here means selection
  // itself stopped working.
  void SetUp() override { ASSERT_TRUE(SelectCodecPath(GetParam())); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Codec, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<CodecPath>& info) {
                           return PathName(info.param);
                         });

// Cases of a table, each on every path.
template <class Case>
class OnEachPath : public testing::TestWithParam<std::tuple<CodecPath, Case>> {
 protected:
  // The parameter is a (path, case) pair from testing::Combine; this-> is needed because GetParam
  // comes from a dependent base class.
  void SetUp() override { ASSERT_TRUE(SelectCodecPath(std::get<0>(this->GetParam()))); }
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

template <class Case>
std::string PathAndCaseName(const testing::TestParamInfo<std::tuple<CodecPath, Case>>& info) {
  // gtest accepts only letters, digits and underscores in test names, so case names are written
  // without spaces.
  return PathName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

Bytes Repeat(uint8_t value, size_t count) {
  return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Byte v holds the value v, so all 256 values appear once and no value is left over for a marker,
// which forces a block that holds them into the position form.
Bytes AllValues() {
  Bytes b(256);
  for (int v = 0; v < 256; ++v) b[v] = static_cast<uint8_t>(v);
  return b;
}

// Packs into an area exactly PackBound bytes long, followed by guard bytes that must
// stay untouched.
Bytes Pack(const Bytes& input) {
  const int32_t n = static_cast<int32_t>(input.size());
  const int32_t bound = PackBound(n);
  // Sized at the bound plus 16 guard bytes of 0xA5; any write past the bound shows as a changed
  // guard byte.
  Bytes out(bound + 16, 0xA5);
  // A copy of the input, to check afterwards that PackBuffer only read it.
  const Bytes before = input;
  const int32_t length = PackBuffer(input.data(), out.data(), n);
  // PackBuffer returns the packed length, which must not exceed PackBound; the output is then
  // trimmed to it.
  EXPECT_LE(length, bound);
  for (int32_t i = bound; i < bound + 16; ++i) EXPECT_EQ(out[i], 0xA5) << "written past bound";
  EXPECT_EQ(input, before) << "source changed";
  out.resize(length);
  return out;
}

// Unpacks a packed buffer (size first) into a destination of exactly its stated size.
int32_t Unpack(const Bytes& packed, Bytes& out) {
  // Reads the 4-byte little-endian size; the top byte is widened to uint32_t first, since a byte
  // promoted to int and shifted by 24 overflows int when its top bit is set. The packed buffer
  // must hold at least these 4 bytes.
  const uint32_t size = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t{packed[3]} << 24;
  out.assign(size, 0);
  // The chunks after the size field go in, with the size as the destination's length; the result
  // is the count of bytes written, or -1 as the damage cases show.
  return UnpackBuffer(packed.data() + 4, out.data(), static_cast<int32_t>(packed.size() - 4),
                      static_cast<int32_t>(size));
}

Bytes Block(const Bytes& input) {
  // Two bytes beyond the input are room for a block of all literals with its 2-byte header, the
  // most one block takes.
  Bytes out(input.size() + 2);
  out.resize(PackBlock(input.data(), out.data(), static_cast<int32_t>(input.size())));
  return out;
}

struct BlockCase {
  const char* name;
  Bytes input;
  Bytes block;
};

// Lets gtest print a case by its name instead of dumping its byte vectors.
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class PackBlockExamples : public OnEachPath<BlockCase> {};

TEST_P(PackBlockExamples, PacksExactlyAndUnpacksBack) {
  const BlockCase& c = TheCase();
  // The block must equal the expected bytes exactly, and unpacking it into room of exactly the
  // input's size must give back the input and its length.
  EXPECT_EQ(Block(c.input), c.block);
  Bytes out(c.input.size());
  EXPECT_EQ(UnpackBlock(c.block.data(), out.data(), static_cast<int32_t>(c.block.size()),
                        static_cast<int32_t>(out.size())),
            static_cast<int32_t>(c.input.size()));
  EXPECT_EQ(out, c.input);
}

Bytes PositionExampleInput() {
  // 256 distinct values, a run of 10, two literals, a run of 300 and one literal; every value is
  // present, so the block takes the position form.
  return Concat({AllValues(), Repeat(0x41, 10), {0x00, 0x01}, Repeat(0x42, 300), {0x09}});
}

Bytes PositionExampleBlock() {
  // Header 0x010B = 267 is where the data ends: 2 header bytes + 256 values + 41 09 (a run of 10,
  // count 9) + 00 01 + 42 00 2B 01 (a run of 300: count byte 0, then 0x012B = 299) + 09 = 267. The
  // entries after it, 0x0107 = 263 and 0x0103 = 259, are the offsets of the two runs' count bytes,
  // the later run first.
  return Concat({{0x0B, 0x01},
                 AllValues(),
                 {0x41, 0x09, 0x00, 0x01, 0x42, 0x00, 0x2B, 0x01, 0x09},
                 {0x07, 0x01, 0x03, 0x01}});
}

Bytes AllButFF() {
  // The 256 values without 0xFF, so 0xFF is the only absent value and becomes the marker.
  Bytes b = AllValues();
  b.pop_back();
  return b;
}

// In MarkerExample the header is 0x02, the lowest value absent from the input; the six 0x07 become
// 02 07 05 (marker, value, count minus one) while the three 0x05 stay literal. A count byte of 0
// means a 16-bit count follows: LongRun300 writes 00 2B 01 for 299, while a run of 256 still fits
// one byte as 0xFF. Marker runs start at four equal bytes and position runs at five, since a
// position run also costs a 2-byte entry. FullBlockOfZeros expects count 0xFFFC, a run of 65,533
// bytes filling one block.
INSTANTIATE_TEST_SUITE_P(
    Codec, PackBlockExamples,
    testing::Combine(
        testing::ValuesIn(kPaths),
        testing::Values(
            BlockCase{
                "MarkerExample",
                {0x00, 0x01, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x01, 0x00, 0x05, 0x05, 0x05},
                {0x02, 0x00, 0x00, 0x01, 0x02, 0x07, 0x05, 0x01, 0x00, 0x05, 0x05, 0x05}},
            BlockCase{"PositionExample", PositionExampleInput(), PositionExampleBlock()},
            BlockCase{"LongRun300", Repeat(0x41, 300), {0x00, 0x00, 0x00, 0x41, 0x00, 0x2B, 0x01}},
            BlockCase{"OneByte", {0x41}, {0x00, 0x00, 0x41}},
            BlockCase{"MarkerIsLowestAbsent", {0x00, 0x02, 0x03}, {0x01, 0x00, 0x00, 0x02, 0x03}},
            BlockCase{"MarkerFF", AllButFF(), Concat({{0xFF, 0x00}, AllButFF()})},
            BlockCase{"MarkerThreeStayLiterals",
                      {0x01, 0x07, 0x07, 0x07},
                      {0x00, 0x00, 0x01, 0x07, 0x07, 0x07}},
            BlockCase{"MarkerFourIsRun",
                      {0x01, 0x07, 0x07, 0x07, 0x07},
                      {0x00, 0x00, 0x01, 0x00, 0x07, 0x03}},
            BlockCase{"MarkerRunAtStartAndEnd",
                      {0x07, 0x07, 0x07, 0x07, 0x01, 0x08, 0x08, 0x08, 0x08},
                      {0x00, 0x00, 0x00, 0x07, 0x03, 0x01, 0x00, 0x08, 0x03}},
            BlockCase{"Run256HasOneByteCount", Repeat(0x41, 256), {0x00, 0x00, 0x00, 0x41, 0xFF}},
            BlockCase{"Run257HasLongCount",
                      Repeat(0x41, 257),
                      {0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x01}},
            BlockCase{"AllValuesNoEntries", AllValues(), Concat({{0x02, 0x01}, AllValues()})},
            BlockCase{"PositionFourStayLiterals", Concat({AllValues(), Repeat(0x33, 4)}),
                      Concat({{0x06, 0x01}, AllValues(), Repeat(0x33, 4)})},
            BlockCase{"PositionFiveIsRun", Concat({AllValues(), Repeat(0x33, 5)}),
                      Concat({{0x04, 0x01}, AllValues(), {0x33, 0x04}, {0x03, 0x01}})},
            BlockCase{"PositionRunAtStart", Concat({Repeat(0xFF, 5), AllValues()}),
                      Concat({{0x04, 0x01}, {0xFF, 0x04}, AllValues(), {0x03, 0x00}})},
            BlockCase{"FullBlockOfZeros",
                      Repeat(0x00, kPackBlockSize),
                      {0x01, 0x00, 0x01, 0x00, 0x00, 0xFC, 0xFF}})),
    PathAndCaseName<BlockCase>);

TEST_P(Codec, PackBufferLayout) {
  EXPECT_EQ(Pack({}), Bytes({0, 0, 0, 0}));
  // Size 1, a chunk length of 3, then a block of marker 0 and the literal 0x41.
  EXPECT_EQ(Pack({0x41}), Bytes({0x01, 0, 0, 0, 0x03, 0x00, 0x00, 0x00, 0x41}));
  // Size 0x0D = 13 and chunk length 0x0C = 12, followed by the MarkerExample block above.
  EXPECT_EQ(Pack({0x00, 0x01, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x01, 0x00, 0x05, 0x05, 0x05}),
            Bytes({0x0D, 0, 0, 0, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x07, 0x05, 0x01, 0x00,
                   0x05, 0x05, 0x05}));
  // A stretch across a block boundary is coded as two independent pieces.
  EXPECT_EQ(Pack(Repeat(0x00, kPackBlockSize + 1)),
            Bytes({0xFE, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFC, 0xFF,
                   0x03, 0x00, 0x01, 0x00, 0x00}));
}

// Each bound is n + 4 for the size field plus 4 per block (a 2-byte chunk length and a 2-byte
// header): kPackBlockSize + 1 needs two blocks, so 1 + 4 + 8 over kPackBlockSize; 2,388,480 bytes
// need 37 blocks.
TEST_P(Codec, PackBoundValues) {
  const struct {
    int32_t n, bound;
  } cases[] = {{0, 4},
               {1, 9},
               {kPackBlockSize, kPackBlockSize + 8},
               {kPackBlockSize + 1, kPackBlockSize + 13},
               {2 * kPackBlockSize, 2 * kPackBlockSize + 12},
               {2388480, 2388480 + 4 + 4 * 37}};
  for (const auto& c : cases) EXPECT_EQ(PackBound(c.n), c.bound) << c.n;
}

// Input without any run of three equal bytes reaches the bound exactly, in both
// block forms.
TEST_P(Codec, InputWithoutRunsReachesBound) {
  // A fixed seed: the C++ standard fixes std::mt19937's output, so the inputs are the same with
  // every compiler.
  std::mt19937 rng(7);
  for (int32_t n : {1, 2, 300, kPackBlockSize, kPackBlockSize + 1, 3 * kPackBlockSize + 5}) {
    for (bool allValues : {false, true}) {
      Bytes input(n);
      for (int32_t i = 0; i < n; ++i) {
        do {
          // Redrawn until it differs from the byte before, so not even two equal bytes stand
          // together and every block stays all literals, the worst case the bound allows for;
          // values under 200 leave a marker free, while all 256 values can force position blocks.
          input[i] = static_cast<uint8_t>(allValues ? rng() : rng() % 200);
        } while (i > 0 && input[i] == input[i - 1]);
      }
      EXPECT_EQ(static_cast<int32_t>(Pack(input).size()), PackBound(n)) << n << allValues;
    }
  }
}

// Stretches of a random kind: kind 0 is up to 69,999 copies of one value, which can span block
// boundaries, kind 1 up to 299 random bytes, and kinds 2 and 3 runs of up to 299; a stretch may be
// empty, and the last is cut at n.
Bytes MixedInput(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n);
  while (static_cast<int32_t>(b.size()) < n) {
    const uint32_t kind = rng() % 4;
    const size_t len = kind == 0 ? rng() % 70000 : rng() % 300;
    const uint8_t fill = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < len && static_cast<int32_t>(b.size()) < n; ++i)
      b.push_back(kind == 1 ? static_cast<uint8_t>(rng()) : fill);
  }
  return b;
}

// Inputs made of runs: lengths 1 to maxRun, fill values below valueCount (256: every
// value, so that most blocks become position blocks).
Bytes RunsInput(int32_t n, uint32_t seed, uint32_t maxRun, uint32_t valueCount) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n);
  while (static_cast<int32_t>(b.size()) < n) {
    const uint32_t length = 1 + rng() % maxRun;
    const uint8_t fill = static_cast<uint8_t>(rng() % valueCount);
    for (uint32_t i = 0; i < length && static_cast<int32_t>(b.size()) < n; ++i) b.push_back(fill);
  }
  return b;
}

Bytes RandomInput(int32_t n, uint32_t seed, uint32_t valueCount) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng() % valueCount);
  return b;
}

// A run of `length` bytes at every offset from 0 to 127 of a block, in literals that
// hold every value or all but 0xFF.
Bytes RunAtEachOffset(int32_t length, bool allValues) {
  Bytes b;
  for (int32_t offset = 0; offset < 128; ++offset) {
    Bytes block = allValues ? AllValues() : AllButFF();
    block.insert(block.begin() + offset, length, 0x41);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

// A run of nine straddling the boundary of two blocks of random literals.
Bytes AcrossBlockBoundary(bool allValues) {
  // kPackBlockSize - 3 literals leave three bytes of the first block to the run of nine; its other
  // six start the second block, which is coded on its own. Without allValues, values stay below
  // 255 so 0xFF remains free.
  Bytes b = RandomInput(kPackBlockSize - 3, 11, allValues ? 256 : 255);
  b.insert(b.end(), 9, 0x41);
  Bytes tail = RandomInput(kPackBlockSize, 12, allValues ? 256 : 255);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// 64-bit FNV-1a with its standard offset basis and prime, condensing each packed buffer into one
// value to compare.
uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t hash = 0xCBF29CE484222325;
  for (uint8_t v : bytes) hash = (hash ^ v) * 0x100000001B3;
  return hash;
}

// Packed buffers of these inputs are frozen: any change of the packed output, also
// where only a faster scan was meant, shows here.
TEST_P(Codec, PackedOutputIsFrozen) {
  const struct {
    const char* name;
    Bytes input;
    uint64_t hash;
  } cases[] = {
      {"RandomAllValues", RandomInput(3 * kPackBlockSize + 17, 1, 256), 0x4C68E0358F54CC29},
      {"RandomFewValues", RandomInput(2 * kPackBlockSize, 2, 200), 0x02DC02EE2E587302},
      {"RandomTwoValues", RandomInput(kPackBlockSize + 1, 3, 2), 0x4FC4EED0940E984D},
      {"ShortRunsAllValues", RunsInput(4 * kPackBlockSize, 4, 7, 256), 0xA18EA5EE2255D862},
      {"ShortRunsFewValues", RunsInput(4 * kPackBlockSize, 5, 7, 200), 0xB3AE6494CBA2F524},
      {"MediumRunsAllValues", RunsInput(4 * kPackBlockSize, 6, 40, 256), 0x89219958B6437F69},
      {"LongRunsAllValues", RunsInput(3 * kPackBlockSize, 7, 700, 256), 0xADB39E0CCF22694F},
      {"LongRunsFewValues", RunsInput(3 * kPackBlockSize, 8, 700, 3), 0xD01888BE10AE113B},
      {"Mixed", MixedInput(5 * kPackBlockSize + 1, 9), 0x3FAAEA3BE20954BB},
      {"Run3AtEachOffset", RunAtEachOffset(3, true), 0x45557A5EB868A46E},
      {"Run4AtEachOffset", RunAtEachOffset(4, true), 0x329DED919B931014},
      {"Run5AtEachOffset", RunAtEachOffset(5, true), 0x43EF3EB2FAE0C409},
      {"Run4AtEachOffsetMarker", RunAtEachOffset(4, false), 0x33BFDD2307505AAA},
      {"Run5AtEachOffsetMarker", RunAtEachOffset(5, false), 0x7385F689402AA7EF},
      {"RunAcrossBoundary", AcrossBlockBoundary(true), 0x225D368AC6D9A3B9},
      {"RunAcrossBoundaryMarker", AcrossBlockBoundary(false), 0x7EEE66F0AD7E140C},
  };
  for (const auto& c : cases) {
    // Pack checks the bound and guard bytes; the hash pins every packed byte, and the round trip
    // checks that they still decode to the input.
    const Bytes packed = Pack(c.input);
    EXPECT_EQ(Fnv1a(packed), c.hash) << c.name;
    Bytes out;
    EXPECT_EQ(Unpack(packed, out), static_cast<int32_t>(c.input.size())) << c.name;
    EXPECT_EQ(out, c.input) << c.name;
  }
}

TEST_P(Codec, RoundTripAroundBlockSizes) {
  // Sizes on each side of multiples of the block size, where the last block is full, one byte long
  // or one byte short, plus the empty input.
  const int32_t sizes[] = {0,
                           1,
                           2,
                           5,
                           kPackBlockSize - 1,
                           kPackBlockSize,
                           kPackBlockSize + 1,
                           2 * kPackBlockSize - 1,
                           2 * kPackBlockSize,
                           2 * kPackBlockSize + 1,
                           5 * kPackBlockSize,
                           5 * kPackBlockSize + 1};
  uint32_t seed = 1;
  for (int32_t n : sizes) {
    // A mixed input and a single run of the same size; the seed moves on for each size, so the
    // mixed inputs differ.
    for (const Bytes& input : {MixedInput(n, seed++), Repeat(0x5A, n)}) {
      const Bytes packed = Pack(input);
      Bytes out;
      EXPECT_EQ(Unpack(packed, out), n);
      EXPECT_EQ(out, input) << n;
    }
  }
}

// Damaged chunk areas: each must give -1 and write nothing past the destination.
struct DamageCase {
  const char* name;
  Bytes chunks;
  int32_t destSize;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class UnpackDamage : public OnEachPath<DamageCase> {};

TEST_P(UnpackDamage, IsReportedAsDamaged) {
  const DamageCase& c = TheCase();
  // 16 guard bytes follow the stated size; UnpackBuffer is told only destSize, so any write into
  // the guards is a write past the destination.
  Bytes dest(c.destSize + 16, 0xA5);
  EXPECT_EQ(
      UnpackBuffer(c.chunks.data(), dest.data(), static_cast<int32_t>(c.chunks.size()), c.destSize),
      -1);
  for (size_t i = c.destSize; i < dest.size(); ++i) EXPECT_EQ(dest[i], 0xA5);
}

// Prefixes a block with its 2-byte little-endian length; every block used here is short enough for
// that field.
Bytes Chunk(const Bytes& block) {
  return Concat({{uint8_t(block.size()), uint8_t(block.size() >> 8)}, block});
}

// Prefixes data and entries with the 2-byte dataEnd header, given apart so that cases can make it
// disagree with the bytes that follow.
Bytes PositionBlockWith(const Bytes& dataAndEntries, uint16_t dataEnd) {
  return Concat({{uint8_t(dataEnd), uint8_t(dataEnd >> 8)}, dataAndEntries});
}

// Cases by the rule they break: a length past the area or a cut-off length field, a block shorter
// than its header, a marker, value or long count cut off at the block's end, runs or literals that
// overrun the destination, and in position blocks a dataEnd past the block, an odd count of entry
// bytes, and entries into the entry area, behind the cursor (259 twice) or into the header.
// PositionRunOverrunsDest gives 568 bytes of room for 256 + 10 + 2 + 300 + 1 = 569.
INSTANTIATE_TEST_SUITE_P(
    Codec, UnpackDamage,
    testing::Combine(
        testing::ValuesIn(kPaths),
        testing::Values(
            DamageCase{"BlockLengthPastEnd", {0x05, 0x00, 0x00, 0x00, 0x41}, 10},
            DamageCase{"ChunkLengthCutOff", Concat({Chunk({0x00, 0x00, 0x41}), {0x03}}), 10},
            DamageCase{"BlockShorterThanHeader", {0x01, 0x00, 0x00}, 10},
            DamageCase{"MarkerAtBlockEnd", Chunk({0x00, 0x00, 0x41, 0x00}), 10},
            DamageCase{"MarkerRunCountCutOff", Chunk({0x00, 0x00, 0x00, 0x41}), 10},
            DamageCase{"MarkerLongCountCutOff", Chunk({0x00, 0x00, 0x00, 0x41, 0x00, 0x2B}), 1000},
            DamageCase{"MarkerRunOverrunsDest", Chunk({0x00, 0x00, 0x00, 0x41, 0x09}), 9},
            DamageCase{"LiteralsOverrunDest", Chunk({0x00, 0x00, 0x41, 0x42, 0x43}), 2},
            DamageCase{"SecondChunkOverrunsDest",
                       Concat({Chunk({0x00, 0x00, 0x41}), Chunk({0x00, 0x00, 0x42})}), 1},
            DamageCase{"DataEndPastBlock", Chunk(PositionBlockWith(AllValues(), 300)), 1000},
            DamageCase{"OddEntryArea", Chunk(PositionBlockWith(Concat({AllValues(), {0x01}}), 258)),
                       1000},
            DamageCase{
                "EntryInsideEntryArea",
                Chunk(PositionBlockWith(Concat({AllValues(), {0x41, 0x09}, {0x04, 0x01}}), 260)),
                1000},
            DamageCase{"EntryBeforeCursor",
                       Chunk(PositionBlockWith(
                           Concat({AllValues(), {0x41, 0x09}, {0x03, 0x01}, {0x03, 0x01}}), 260)),
                       1000},
            DamageCase{"EntryAtHeader",
                       Chunk(PositionBlockWith(Concat({AllValues(), {0x01, 0x00}}), 258)), 1000},
            DamageCase{"PositionLongCountCutOff",
                       Chunk(PositionBlockWith(
                           Concat({AllValues(), {0x41, 0x00, 0x2B}, {0x03, 0x01}}), 261)),
                       1000},
            DamageCase{"PositionRunOverrunsDest", Chunk(PositionExampleBlock()), 568},
            DamageCase{"PositionLiteralsOverrunDest", Chunk(Concat({{0x02, 0x01}, AllValues()})),
                       255})),
    PathAndCaseName<DamageCase>);

TEST_P(Codec, UnpackEmptyWritesNothing) {
  uint8_t dest = 0x77;
  // A null source is accepted when its length is 0, and nothing is written.
  EXPECT_EQ(UnpackBuffer(nullptr, &dest, 0, 0), 0);
  EXPECT_EQ(dest, 0x77);
}

// An empty destination may be a null pointer: the decoders hand it to no library
// function, also where a block begins with a run that cannot fit.
TEST_P(Codec, UnpackIntoNullDestination) {
  // A block of only a header decodes to nothing, so a null destination of size 0 passes.
  const Bytes emptyBlock = Chunk({0x00, 0x00});
  EXPECT_EQ(UnpackBuffer(emptyBlock.data(), nullptr, static_cast<int32_t>(emptyBlock.size()), 0),
            0);
  EXPECT_EQ(UnpackBlock(emptyBlock.data() + 2, nullptr, 2, 0), 0);
  EXPECT_EQ(UnpackBuffer(nullptr, nullptr, 0, 0), 0);
  // Each of these would write at least one byte, so each must give -1 without anything written
  // through null.
  const Bytes damaged[] = {
      Chunk({0x00, 0x00, 0x41}),
      Chunk(Concat({{0x00, 0x00, 0x00, 0x41, 0x09}, AllButFF()})),  // a run, then a window
      Chunk(PositionExampleBlock()),
      Chunk(Concat({{0x04, 0x01}, {0xFF, 0x04}, AllValues(), {0x03, 0x00}})),  // run first
  };
  for (const Bytes& chunks : damaged) {
    EXPECT_EQ(UnpackBuffer(chunks.data(), nullptr, static_cast<int32_t>(chunks.size()), 0), -1);
  }
}

TEST_P(Codec, NegativeLengthsAreRejected) {
  const Bytes chunks = Chunk({0x00, 0x00, 0x41});
  uint8_t dest[4];
  // A negative source length and a negative destination size each give -1.
  EXPECT_EQ(UnpackBuffer(chunks.data(), dest, -1, 4), -1);
  EXPECT_EQ(UnpackBuffer(chunks.data(), dest, 5, -1), -1);
}

// A chunk area laid out from block lengths alone: each block is a marker header (00 00)
// or, where the length says so, a position header, then filler.
Bytes LayoutOf(std::initializer_list<uint32_t> blockLengths, uint16_t positionHeader = 0) {
  // Filler is 0x41; from length 2 up, the first two bytes become the header, so the same lengths
  // can be judged as marker or position blocks.
  Bytes area;
  for (const uint32_t length : blockLengths) {
    area.push_back(static_cast<uint8_t>(length));
    area.push_back(static_cast<uint8_t>(length >> 8));
    Bytes block(length, 0x41);
    if (length >= 2) {
      block[0] = static_cast<uint8_t>(positionHeader);
      block[1] = static_cast<uint8_t>(positionHeader >> 8);
    }
    area.insert(area.end(), block.begin(), block.end());
  }
  return area;
}

struct LayoutCase {
  const char* name;
  Bytes chunks;
  int64_t size;
  bool sound;
};

class PackedLayout : public OnEachPath<LayoutCase> {};

TEST_P(PackedLayout, IsJudgedBeforeAnyMemoryIsSized) {
  const LayoutCase& c = TheCase();
  EXPECT_EQ(IsSoundPackedLayout(c.chunks.data(), static_cast<int64_t>(c.chunks.size()), c.size),
            c.sound);
}

// A marker block of length 3 can give 1 byte, of 5 one short run of up to 256, of 6 that run and a
// literal, of 7 a long run filling a whole block. The count of chunks must fit the size: two full
// blocks and one byte take exactly three. A position header must lie within the block, be at least
// 258 and leave an even entry area: 262 − 258 = 4 bytes, two entries. Negative sizes and sizes
// beyond int32 are refused.
INSTANTIATE_TEST_SUITE_P(
    Codec, PackedLayout,
    testing::Combine(
        testing::ValuesIn(kPaths),
        testing::Values(
            LayoutCase{"Empty", {}, 0, true}, LayoutCase{"EmptyClaimingBytes", {}, 1, false},
            LayoutCase{"OneLiteral", LayoutOf({3}), 1, true},
            LayoutCase{"OneLiteralClaimingTwo", LayoutOf({3}), 2, false},
            LayoutCase{"ShortRunGivesAtMost256", LayoutOf({5}), 256, true},
            LayoutCase{"ShortRunCannotGive257", LayoutOf({5}), 257, false},
            LayoutCase{"ShortRunAndLiteral", LayoutOf({6}), 257, true},
            LayoutCase{"LongRunFillsABlock", LayoutOf({7}), kPackBlockSize, true},
            LayoutCase{"TwoFullBlocksAndOneByte", LayoutOf({7, 7, 3}), 2 * kPackBlockSize + 1,
                       true},
            LayoutCase{"OneChunkTooMany", LayoutOf({7, 3}), kPackBlockSize, false},
            LayoutCase{"OneChunkTooFew", LayoutOf({7}), kPackBlockSize + 1, false},
            LayoutCase{"HeaderOnlyBlock", LayoutOf({2}), 0, false},
            LayoutCase{"EmptyBlocksClaimingTheLargestSize", LayoutOf({0, 0, 0}), 0x7FFFFFFF, false},
            LayoutCase{"BlockPastTheArea", Bytes{0x09, 0x00, 0x00, 0x00, 0x41}, 1, false},
            LayoutCase{"LengthFieldCutOff", Concat({LayoutOf({3}), {0x03}}), 1, false},
            LayoutCase{"PositionBlock", LayoutOf({262}, 258), 300, true},
            LayoutCase{"PositionHeaderPastTheBlock", LayoutOf({262}, 264), 300, false},
            LayoutCase{"PositionEntriesCutInHalf", LayoutOf({263}, 258), 300, false},
            LayoutCase{"PositionHeaderBelow258", LayoutOf({262}, 257), 300, false},
            LayoutCase{"NegativeSize", {}, -1, false},
            LayoutCase{"SizeBeyondInt32", LayoutOf({7}), int64_t{1} << 31, false})),
    PathAndCaseName<LayoutCase>);

// Spaces with a random byte a third of the time, so the packed output holds both runs and
// literals; its layout must pass for the true size.
TEST_P(Codec, PackedLayoutsOfRealInputAreSound) {
  std::mt19937 random(7);
  for (const int32_t n : {0, 1, kPackBlockSize, kPackBlockSize + 1, 3 * kPackBlockSize - 5}) {
    Bytes input(n);
    for (uint8_t& b : input) b = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0x20);
    const Bytes packed = Pack(input);
    // Adding 4 skips the size field: IsSoundPackedLayout takes the chunks and the size as separate
    // arguments.
    EXPECT_TRUE(IsSoundPackedLayout(packed.data() + 4, static_cast<int64_t>(packed.size() - 4), n))
        << n;
  }
}

// At 6 GiB = 6,442,450,944 bytes, 98,309 blocks add 4 × 98,309 = 393,236 and the size field 4,
// giving 6,442,844,184, beyond anything int32 holds.
TEST_P(Codec, PackBound64MatchesPackBoundAndDoesNotOverflow) {
  for (const int32_t n : {0, 1, kPackBlockSize, kPackBlockSize + 1, 1 << 20}) {
    EXPECT_EQ(PackBound64(n), PackBound(n)) << n;
  }
  // 6 GiB: 98,309 blocks, the last one partial.
  EXPECT_EQ(PackBound64(int64_t{3} << 31), int64_t{6442844184});
}

// ---------------------------------------------------------------------------------
// UnpackPackedBuffer: a whole packed buffer into memory that the caller grows

constexpr int32_t kBlock = kPackBlockSize;
// Guard bytes after each area GuardedDestination hands out, checked before every growth and at the
// end of each case.
constexpr size_t kGuard = 16;

// A destination whose every area is followed by guard bytes, that records the
// capacities asked for and gives null for areas beyond its limit.
class GuardedDestination : public TUnpackDestination {
 public:
  explicit GuardedDestination(int32_t limit) : FLimit(limit) {}
  // Records every request, including one it refuses, so the expected lists end with any request
  // that fails. A granted request gets a new area with fresh guards and the old contents copied
  // in, and the old area's address stops being valid.
  uint8_t* Grow(int32_t capacity) override {
    Asked.push_back(capacity);
    if (capacity > FLimit) return nullptr;
    // Checked while the old area still exists, since a write past it could no longer be seen once
    // it is replaced.
    EXPECT_TRUE(GuardIntact()) << "written past an area before it grew";
    Bytes grown(capacity + kGuard, 0xA5);
    std::copy(FArea.begin(), FArea.begin() + Capacity(), grown.begin());
    FArea = std::move(grown);
    return FArea.data();
  }
  int32_t Capacity() const {
    // An area not yet grown has no guard bytes either, so its capacity is 0.
    return FArea.empty() ? 0 : static_cast<int32_t>(FArea.size() - kGuard);
  }
  bool GuardIntact() const {
    // True for an empty area, whose guard range is empty.
    return std::all_of(FArea.begin() + Capacity(), FArea.end(),
                       [](uint8_t b) { return b == 0xA5; });
  }
  Bytes Contents() const { return Bytes(FArea.begin(), FArea.begin() + Capacity()); }

  std::vector<int32_t> Asked;

 private:
  int32_t FLimit;
  Bytes FArea;
};

// A packed buffer of the given size field and chunks.
Bytes PackedOf(uint32_t size, std::initializer_list<Bytes> chunks) {
  Bytes b = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  for (const Bytes& chunk : chunks) b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

// A marker block (marker 0) of one run of value, count times (4 to 65,533).
Bytes RunChunk(uint8_t value, int32_t count) {
  // The count is always written long: marker 0, the value, count byte 0, then count − 1 in 2
  // bytes, so each chunk is 9 bytes.
  const int32_t k = count - 1;
  return Chunk({0x00, 0x00, 0x00, value, 0x00, uint8_t(k), uint8_t(k >> 8)});
}

Bytes RunsOf(std::initializer_list<int32_t> counts) {
  Bytes b;
  // Runs take the values 0x41, 0x42 and onwards in order, the same values the cases give RunChunk.
  uint8_t value = 0x41;
  for (int32_t count : counts) b = Concat({b, Repeat(value++, count)});
  return b;
}

struct WholeBufferCase {
  const char* name;
  Bytes packed;
  int32_t limit;  // the largest area the destination gives
  int32_t result;
  Bytes contents;              // when it unpacks
  std::vector<int32_t> asked;  // the capacities asked for, in order
};

void PrintTo(const WholeBufferCase& c, std::ostream* os) {
  *os << c.name;
}

class UnpackWholeBuffer : public OnEachPath<WholeBufferCase> {};

// UnpackPackedBuffer gives the unpacked size or -1, and must ask the destination for room only as
// the blocks need it.
TEST_P(UnpackWholeBuffer, AsksForMemoryOnlyAsBlocksUnpack) {
  const WholeBufferCase& c = TheCase();
  GuardedDestination destination(c.limit);
  EXPECT_EQ(UnpackPackedBuffer(c.packed.data(), static_cast<int64_t>(c.packed.size()), destination),
            c.result);
  EXPECT_EQ(destination.Asked, c.asked);
  EXPECT_TRUE(destination.GuardIntact()) << "written past the area";
  // Failing cases give no contents to compare.
  if (c.result >= 0) {
    EXPECT_EQ(destination.Contents(), c.contents);
  }
}

// No request can exceed int32's maximum, so a destination with this limit grants every one.
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// Requests double from one block, capped at the size: four blocks ask for 1, 2 and 4 blocks, five
// then ask for exactly 5, and in ZerosAcrossBlocks the second request is the size, kBlock + 1.
// Damage seen in the layout alone asks for nothing; damage found while decoding asks only up to
// the failing block, as in ThirdOfFiveBlocksDamaged, whose third block needed the area of four.
// MemoryRefused fails at the refused request for 4 blocks.
INSTANTIATE_TEST_SUITE_P(
    Codec, UnpackWholeBuffer,
    testing::Combine(
        testing::ValuesIn(kPaths),
        testing::Values(
            WholeBufferCase{"Empty", {0, 0, 0, 0}, kNoLimit, 0, {}, {}},
            WholeBufferCase{
                "OneByte", {0x01, 0, 0, 0, 0x03, 0x00, 0x00, 0x00, 0x41}, kNoLimit, 1, {0x41}, {1}},
            WholeBufferCase{
                "MarkerExample",
                {0x0D, 0, 0, 0, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x07, 0x05, 0x01, 0x00,
                 0x05, 0x05, 0x05},
                kNoLimit,
                13,
                {0x00, 0x01, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x01, 0x00, 0x05, 0x05, 0x05},
                {13}},
            WholeBufferCase{"ZerosAcrossBlocks",
                            {0xFE, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFC,
                             0xFF, 0x03, 0x00, 0x01, 0x00, 0x00},
                            kNoLimit,
                            kBlock + 1,
                            Repeat(0x00, kBlock + 1),
                            {kBlock, kBlock + 1}},
            // The area doubles, up to the size: the last block fits the room already there.
            WholeBufferCase{"FourBlocks",
                            PackedOf(4 * kBlock, {RunChunk(0x41, kBlock), RunChunk(0x42, kBlock),
                                                  RunChunk(0x43, kBlock), RunChunk(0x44, kBlock)}),
                            kNoLimit,
                            4 * kBlock,
                            RunsOf({kBlock, kBlock, kBlock, kBlock}),
                            {kBlock, 2 * kBlock, 4 * kBlock}},
            WholeBufferCase{"FiveBlocksEndInAnAreaOfTheirSize",
                            PackedOf(5 * kBlock, {RunChunk(0x41, kBlock), RunChunk(0x42, kBlock),
                                                  RunChunk(0x43, kBlock), RunChunk(0x44, kBlock),
                                                  RunChunk(0x45, kBlock)}),
                            kNoLimit,
                            5 * kBlock,
                            RunsOf({kBlock, kBlock, kBlock, kBlock, kBlock}),
                            {kBlock, 2 * kBlock, 4 * kBlock, 5 * kBlock}},
            WholeBufferCase{
                "ThreeBlocksAndAShortOne",
                PackedOf(3 * kBlock + 4, {RunChunk(0x41, kBlock), RunChunk(0x42, kBlock),
                                          RunChunk(0x43, kBlock), RunChunk(0x44, 4)}),
                kNoLimit,
                3 * kBlock + 4,
                RunsOf({kBlock, kBlock, kBlock, 4}),
                {kBlock, 2 * kBlock, 3 * kBlock + 4}},
            // Damage: -1, nothing written past an area, and no memory asked for beyond the
            // block that fails.
            WholeBufferCase{"NothingAtAll", {}, kNoLimit, -1, {}, {}},
            WholeBufferCase{"SizeFieldCutOff", {0x01, 0x00, 0x00}, kNoLimit, -1, {}, {}},
            WholeBufferCase{"SizeWithoutChunks", {0x01, 0, 0, 0}, kNoLimit, -1, {}, {}},
            WholeBufferCase{"ChunkBeyondAnEmptySize",
                            PackedOf(0, {Chunk({0x00, 0x00, 0x41})}),
                            kNoLimit,
                            -1,
                            {},
                            {}},
            WholeBufferCase{
                "LastByteMissing", {0x01, 0, 0, 0, 0x03, 0x00, 0x00, 0x00}, kNoLimit, -1, {}, {}},
            WholeBufferCase{"SizeBeyondInt32",
                            PackedOf(0x80000000u, {RunChunk(0x41, kBlock)}),
                            kNoLimit,
                            -1,
                            {},
                            {}},
            WholeBufferCase{"LargestSizeInEmptyChunks",
                            PackedOf(0x7FFFFFFF, {Bytes(6, 0x00)}),
                            kNoLimit,
                            -1,
                            {},
                            {}},
            WholeBufferCase{"FirstBlockOneByteShort",
                            PackedOf(kBlock, {RunChunk(0x41, kBlock - 1)}),
                            kNoLimit,
                            -1,
                            {},
                            {kBlock}},
            WholeBufferCase{"FirstBlockOverrunsItsPlace",
                            PackedOf(1, {Chunk({0x00, 0x00, 0x00, 0x41, 0x08})}),
                            kNoLimit,
                            -1,
                            {},
                            {1}},
            WholeBufferCase{"ThirdOfFiveBlocksDamaged",
                            PackedOf(5 * kBlock, {RunChunk(0x41, kBlock), RunChunk(0x42, kBlock),
                                                  RunChunk(0x43, kBlock - 1),
                                                  RunChunk(0x44, kBlock), RunChunk(0x45, kBlock)}),
                            kNoLimit,
                            -1,
                            {},
                            {kBlock, 2 * kBlock, 4 * kBlock}},
            WholeBufferCase{"MemoryRefused",
                            PackedOf(4 * kBlock, {RunChunk(0x41, kBlock), RunChunk(0x42, kBlock),
                                                  RunChunk(0x43, kBlock), RunChunk(0x44, kBlock)}),
                            2 * kBlock,
                            -1,
                            {},
                            {kBlock, 2 * kBlock, 4 * kBlock}})),
    PathAndCaseName<WholeBufferCase>);

// 7,000 blocks that could each give a whole block by their layout but give one byte
// less: 458 MB claimed in 63 KiB, and only the first block's area asked for.
TEST_P(Codec, UnpackWholeBufferOfALargeClaimAsksForOneBlockAtMost) {
  // The size field claims 7,000 full blocks; each 9-byte RunChunk could fill a block by its
  // length, so the layout passes, and only decoding the first block, one byte short, finds the
  // damage.
  Bytes shortRuns = PackedOf(7000 * kBlock, {});
  const Bytes chunk = RunChunk(0xAB, kBlock - 1);
  for (int i = 0; i < 7000; ++i) shortRuns.insert(shortRuns.end(), chunk.begin(), chunk.end());
  GuardedDestination destination(kNoLimit);
  EXPECT_EQ(
      UnpackPackedBuffer(shortRuns.data(), static_cast<int64_t>(shortRuns.size()), destination),
      -1);
  EXPECT_EQ(destination.Asked, std::vector<int32_t>({kBlock}));
}

// What PackBuffer packs, UnpackPackedBuffer gives back, whatever the size.
TEST_P(Codec, UnpackWholeBufferInvertsPackBuffer) {
  uint32_t seed = 21;
  // Sizes around one block and a multi-block size with a partial last block; each size gets a
  // fresh destination that grows from nothing.
  for (const int32_t n : {0, 1, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 17}) {
    const Bytes input = MixedInput(n, seed++);
    const Bytes packed = Pack(input);
    GuardedDestination destination(kNoLimit);
    EXPECT_EQ(UnpackPackedBuffer(packed.data(), static_cast<int64_t>(packed.size()), destination),
              n);
    EXPECT_EQ(destination.Contents(), input) << n;
    EXPECT_TRUE(destination.GuardIntact()) << n;
  }
}

}  // namespace
