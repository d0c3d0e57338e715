// The verbs on single packed buffers: pack and unpack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FSSFPack.h"
#include "FileReplace.h"
#include "HostileInputs.h"
#include "SfpTestSupport.h"

namespace {

// Packs in memory for comparison. PackBound gives the room needed for n bytes, and PackBuffer's
// return, the number of bytes written, shrinks the buffer to the packed length.
Bytes PackBytes(const Bytes& input) {
  const int32_t n = static_cast<int32_t>(input.size());
  Bytes packed(PackBound(n));
  packed.resize(PackBuffer(input.data(), packed.data(), n));
  return packed;
}

struct RoundTripCase {
  const char* name;
  Bytes input;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class SfpRoundTrip : public SfpTest, public testing::WithParamInterface<RoundTripCase> {};

// OUT files exist beforehand with longer contents: they must be replaced whole.
TEST_P(SfpRoundTrip, PackWritesPackBufferAndUnpackRestoresInput) {
  const Bytes& input = GetParam().input;
  // 70000 bytes longer than the input, so any tail left when OUT is replaced shows up in the
  // comparison.
  const Bytes stale(input.size() + 70000, 0xEE);
  WriteBytes(Path("in"), input);
  WriteBytes(Path("packed"), stale);
  WriteBytes(Path("out"), stale);

  const RunResult pack = Run({"pack", Path("in"), Path("packed")});
  EXPECT_EQ(pack.status, kSfpOk) << pack.err;
  // A successful run prints nothing on stdout or stderr.
  EXPECT_EQ(pack.out + pack.err, "");
  // The file made by the pack verb must equal PackBuffer's output byte for byte.
  EXPECT_EQ(ReadBytes(Path("packed")), PackBytes(input));

  const RunResult unpack = Run({"unpack", Path("packed"), Path("out")});
  EXPECT_EQ(unpack.status, kSfpOk) << unpack.err;
  EXPECT_EQ(unpack.out + unpack.err, "");
  EXPECT_EQ(ReadBytes(Path("out")), input);

  // Only the three named files remain, so no temporary file is left beside OUT.
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in", "out", "packed"}));
}

// MarkerBlocks spans three blocks, two full plus 100 bytes, and PositionBlocks spans two, one full
// plus a single byte. Together with empty input, one byte and two full blocks of zeros, block
// boundaries are crossed both exactly and just past.
INSTANTIATE_TEST_SUITE_P(
    Sfp, SfpRoundTrip,
    testing::Values(RoundTripCase{"Empty", {}}, RoundTripCase{"OneByte", {0x41}},
                    RoundTripCase{"MarkerBlocks", MixedInput(2 * kPackBlockSize + 100, 1, false)},
                    RoundTripCase{"PositionBlocks", MixedInput(kPackBlockSize + 1, 2, true)},
                    RoundTripCase{"ZerosTwoFullBlocks", Bytes(2 * kPackBlockSize, 0x00)}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Damaged forms of a packed buffer, each made from a sound one.
struct DamageCase {
  const char* name;
  std::function<Bytes()> make;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

Bytes SoundPacked() {
  // The same input is built every time, 2*kPackBlockSize+100 bytes, so every damage starts from an
  // identical sound buffer and SoundSize matches its size field.
  return PackBytes(MixedInput(2 * kPackBlockSize + 100, 3, false));
}

Bytes Truncated(size_t length) {
  Bytes b = SoundPacked();
  b.resize(length);
  return b;
}

Bytes WithSizeField(uint32_t size) {
  Bytes b = SoundPacked();
  // Writes the size little-endian into the first four bytes, so 0x7FFFFFFF becomes FF FF FF 7F.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

uint32_t SoundSize() {
  return 2 * kPackBlockSize + 100;
}

size_t FirstChunkEnd() {
  const Bytes b = SoundPacked();
  // The buffer starts with a 4-byte size, and each chunk with a 2-byte little-endian length. With
  // b[4]=0x10 and b[5]=0x02, the first chunk ends at 6 + 0x210 = 534.
  return 4 + 2 + (b[4] | b[5] << 8);
}

Bytes Appended(const Bytes& tail) {
  Bytes b = SoundPacked();
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

class SfpUnpackDamaged : public SfpTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(SfpUnpackDamaged, FailsWithOneLineAndLeavesNoOutput) {
  WriteBytes(Path("in"), GetParam().make());
  const RunResult r = Run({"unpack", Path("in"), Path("out")});
  ExpectOneLineNaming(r, Path("in"));
  // A failed unpack must not create OUT, not even an empty one.
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in"}));
}

TEST_P(SfpUnpackDamaged, LeavesExistingOutputUntouched) {
  WriteBytes(Path("in"), GetParam().make());
  const Bytes precious = {'k', 'e', 'e', 'p'};
  WriteBytes(Path("out"), precious);
  const RunResult r = Run({"unpack", Path("in"), Path("out")});
  ExpectOneLineNaming(r, Path("in"));
  // A failed unpack must neither replace nor truncate an OUT that already exists.
  EXPECT_EQ(ReadBytes(Path("out")), precious);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in", "out"}));
}

// Truncations to 3, 4 and 5 bytes cut inside the size field, right after it, and inside the first
// chunk's length. The size cases set the field one above or below SoundSize, or to 0xFFFFFFFF or
// 0x7FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Sfp, SfpUnpackDamaged,
    testing::Values(DamageCase{"EmptyFile", [] { return Bytes{}; }},
                    DamageCase{"SizeFieldCutOff", [] { return Truncated(3); }},
                    DamageCase{"OnlySizeField", [] { return Truncated(4); }},
                    DamageCase{"ChunkLengthCutOff", [] { return Truncated(5); }},
                    DamageCase{"CutInsideFirstBlock", [] { return Truncated(1000); }},
                    DamageCase{"LastChunksMissing", [] { return Truncated(FirstChunkEnd()); }},
                    DamageCase{"LastByteMissing",
                               [] { return Truncated(SoundPacked().size() - 1); }},
                    DamageCase{"TrailingByte", [] { return Appended({0x00}); }},
                    DamageCase{"TrailingChunk",
                               [] {
                                 return Appended({0x03, 0x00, 0x00, 0x00, 0x41});
                               }},
                    DamageCase{"SizeOneTooLarge", [] { return WithSizeField(SoundSize() + 1); }},
                    DamageCase{"SizeOneTooSmall", [] { return WithSizeField(SoundSize() - 1); }},
                    DamageCase{"SizeNegative", [] { return WithSizeField(0xFFFFFFFF); }},
                    DamageCase{"SizeHuge", [] { return WithSizeField(0x7FFFFFFF); }},
                    DamageCase{"BlockLengthTooLong",
                               [] {
                                 Bytes b = SoundPacked();
                                 // Raises the low byte of the first chunk's length, so the chunk
                                 // claims one more byte than it holds.
                                 ++b[4];
                                 return b;
                               }},
                    // 300 bytes 41 as one run; its count raised by one overruns the stated size.
                    DamageCase{"RunCountTooLarge",
                               [] {
                                 return Bytes{0x2C, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00,
                                              0x00, 0x00, 0x41, 0x00, 0x2C, 0x01};
                               }},
                    DamageCase{"EmptyChunksClaimingTwoGiB", hostile::EmptyChunksClaimingTwoGiB},
                    DamageCase{"ShortRunsClaimingBlocks", hostile::ShortRunsClaimingBlocks}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// 64 KiB that claim 2 GiB, and 63 KiB that claim 458 MB in blocks that each give a
// byte too few, cost far less than they claim.
TEST_F(SfpTest, UnpackOfALargeClaimCostsLittle) {
  // A negative growth for an empty action means memory cannot be measured here, so the test is
  // skipped.
  if (hostile::PeakMemoryGrowth([] {}) < 0) GTEST_SKIP() << "peak memory is not measured here";
  for (const Bytes& claim :
       {hostile::EmptyChunksClaimingTwoGiB(), hostile::ShortRunsClaimingBlocks()}) {
    WriteBytes(Path("in"), claim);
    RunResult r;
    // Only the unpack run is measured. It must fail, and its growth must stay below
    // kRefusalMemory.
    const int64_t growth = hostile::PeakMemoryGrowth([&] {
      r = Run({"unpack", Path("in"), Path("out")});
    });
    ExpectOneLineNaming(r, Path("in"));
    EXPECT_LT(growth, hostile::kRefusalMemory);
  }
}

#ifndef _WIN32
// Links planted at the names of the temporary file beside OUT, dangling into another
// folder, are neither followed nor replaced. OUT's name has eight characters, so that
// its temporary names are the sixteen "~sp0.tmp" to "~spf.tmp".
TEST_F(SfpTest, LinksPlantedBesideOutAreLeftAlone) {
  WriteBytes(Path("in"), {0x41, 0x42, 0x43});
  fs::create_directories(dir_ / "elsewhere");
  // With 15 of the 16 names taken, one name remains and pack succeeds. With all 16 taken, pack
  // must fail.
  for (const size_t planted : {size_t{15}, size_t{16}}) {
    std::vector<std::pair<fs::path, fs::path>> links;  // link, where it points
    for (uint32_t attempt = 0; attempt < planted; ++attempt) {
      // Names for an OUT of eight characters, matching "out.sfpk" below, one name per attempt
      // number.
      const std::string name = TemporarySiblingName(8, attempt);
      links.emplace_back(dir_ / name, dir_ / "elsewhere" / name);
      // Each link dangles, because its target in elsewhere is never created.
      fs::create_symlink(links.back().second, links.back().first);
    }
    const RunResult r = Run({"pack", Path("in"), Path("out.sfpk")});
    if (planted == 16) {
      // Every name is taken: the work fails and nothing is written.
      ExpectOneLineNaming(r, Path("out.sfpk"));
      // symlink_status does not follow links, so this checks that OUT does not exist even as a
      // link.
      EXPECT_FALSE(fs::exists(fs::symlink_status(Path("out.sfpk"))));
    } else {
      EXPECT_EQ(r.status, kSfpOk) << r.err;
      // OUT must be a regular file, not a link left at one of the planted names.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("out.sfpk"))));
      EXPECT_EQ(ReadBytes(Path("out.sfpk")), PackBytes({0x41, 0x42, 0x43}));
    }
    for (const auto& [link, target] : links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
      // Each link must be unchanged and still point to its own target.
      EXPECT_EQ(fs::read_symlink(link), target);
      fs::remove(link);
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere")) << "written through a link";
    // Removed so that the next round starts with no OUT.
    fs::remove(Path("out.sfpk"));
  }
}
#endif

TEST_F(SfpTest, MissingInputFails) {
  for (const char* verb : {"pack", "unpack"}) {
    const RunResult r = Run({verb, Path("absent"), Path("out")});
    ExpectOneLineNaming(r, Path("absent"));
    // Neither verb creates OUT when IN is missing.
    EXPECT_TRUE(FilesInFolder().empty());
  }
}

TEST_F(SfpTest, OutputInMissingFolderFails) {
  WriteBytes(Path("in"), {0x41, 0x42});
  const std::string out = Path("no-such-folder/out");
  // The failure names OUT rather than IN, and only IN remains afterwards.
  const RunResult r = Run({"pack", Path("in"), out});
  ExpectOneLineNaming(r, out);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>({"in"}));
}

TEST_F(SfpTest, HelpListsTheVerbs) {
  const RunResult r = Run({"--help"});
  EXPECT_EQ(r.status, kSfpOk);
  EXPECT_EQ(r.err, "");
  // Only the presence of each verb's usage line is checked.
  EXPECT_NE(r.out.find("pack IN OUT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unpack IN OUT"), std::string::npos) << r.out;
}

// Wrong command lines exit with 2, say so on stderr and touch no file, even where IN
// exists and OUT could be written.
TEST_F(SfpTest, UsageErrors) {
  WriteBytes(Path("in"), {0x41, 0x42});
  const std::string in = Path("in"), out = Path("out");
  // The cases are: no verb, missing operands, an extra operand, an unknown verb, an unknown
  // option, an option where IN belongs, a trailing option, and --help with an argument.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"pack"},
      {"pack", in},
      {"pack", in, out, out},
      {"unpack", in},
      {"compress", in, out},
      {"--bogus"},
      {"pack", "-f", out},
      {"pack", in, out, "--force"},
      {"--help", "pack"},
  };
  // Checks that the folder holds only IN before the cases run, so a file left behind by a case
  // would show.
  ASSERT_EQ(FilesInFolder(), std::vector<std::string>({"in"}));
  ExpectUsageErrors(cases);
}

}  // namespace
