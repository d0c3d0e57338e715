// The stored-data container module on its own: records written and read back, packed
// contents unpacked where they lie in memory, the limits of what a record can hold, and
// records that claim far more than they hold, which are refused before memory is sized
// after the claim (natively measured).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FSSFPack.h"
#include "HostileInputs.h"
#include "LittleEndian.h"
#include "StoredData.h"
#include "Streams.h"
#include "TestStreams.h"

namespace {

using hostile::Bytes;

struct Record {
  std::string name;
  Bytes contents;
  bool operator==(const Record& other) const {
    return name == other.name && contents == other.contents;
  }
};

Bytes Written(const std::vector<Record>& records) {
  TMemoryStream stream;
  WriteContainerHeader(stream, static_cast<int32_t>(records.size()));
  for (const Record& r : records) {
    WriteStoredRecord(stream, r.name, r.contents.data(), static_cast<int32_t>(r.contents.size()));
  }
  return stream.Bytes();
}

std::vector<Record> ReadFrom(TStream& stream) {
  const TContainerHeader header = ReadContainerHeader(stream);
  std::vector<Record> records;
  for (int32_t i = 0; i < header.Count; ++i) {
    Record r;
    TMemoryStream contents;
    ReadStoredRecord(stream, header.Packed, r.name, contents);
    r.contents = contents.Bytes();
    records.push_back(r);
  }
  return records;
}

std::vector<Record> Read(const Bytes& container) {
  TReadOnlyMemoryStream stream(container.data(), static_cast<int64_t>(container.size()));
  return ReadFrom(stream);
}

// Runs of zeros between stretches of varied bytes.
Bytes Mixed(size_t size) {
  Bytes mixed(size);
  for (size_t i = 0; i < size; ++i) mixed[i] = (i / 3000) % 2 ? 0 : uint8_t(i * 7 + i / 9);
  return mixed;
}

// A packed container of one record "x" whose packed buffer is the given one.
Bytes ContainerOf(const Bytes& packedBuffer) {
  Bytes b = {'S', 'F', 'P', '1', 1, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0};
  PutLE32(&b[13], static_cast<uint32_t>(packedBuffer.size()));
  b.insert(b.end(), packedBuffer.begin(), packedBuffer.end());
  return b;
}

TEST(Container, RecordsAreReadBackAsWritten) {
  const std::vector<Record> records = {{"a.txt", {'h', 'i'}}, {"", {}}, {"mixed", Mixed(150000)}};
  EXPECT_EQ(Read(Written(records)), records);
}

// From a stream in memory the reader copies only the fields: the packed contents are
// unpacked where they lie. From a stream that does not lie in memory they are copied.
TEST(Container, PackedContentsAreUnpackedWhereTheyLie) {
  const std::vector<Record> records = {{"mixed", Mixed(150000)}, {"b", {1, 2, 3}}};
  const Bytes container = Written(records);
  TCountingMemoryStream inMemory(container.data(), static_cast<int64_t>(container.size()));
  EXPECT_EQ(ReadFrom(inMemory), records);
  EXPECT_LT(inMemory.Copied, 64) << "the reader copied packed contents";
  TStreamOutsideMemory outsideMemory(container.data(), static_cast<int64_t>(container.size()));
  EXPECT_EQ(ReadFrom(outsideMemory), records);
}

TEST(Container, EverySizeThatFitsHasAPackedLengthThatFits) {
  EXPECT_TRUE(FitsInStoredRecord(0));
  EXPECT_FALSE(FitsInStoredRecord(-1));
  EXPECT_FALSE(FitsInStoredRecord(std::numeric_limits<int32_t>::max()));
  int64_t low = 0, high = std::numeric_limits<int32_t>::max();  // fits, does not fit
  while (high - low > 1) {
    const int64_t middle = (low + high) / 2;
    (FitsInStoredRecord(middle) ? low : high) = middle;
  }
  EXPECT_GT(low, 2000000000);
  EXPECT_EQ(int64_t{PackBound(static_cast<int32_t>(low))}, PackBound64(low));
  EXPECT_LE(PackBound64(low), std::numeric_limits<int32_t>::max());
  EXPECT_GT(PackBound64(high), std::numeric_limits<int32_t>::max());
}

// Packed buffers that claim much: each is refused, and what it costs stays far below
// its claim; a sound one of the same kind reads in full.
struct Claim {
  const char* name;
  Bytes packedBuffer;
  bool sound;
};

void PrintTo(const Claim& c, std::ostream* os) {
  *os << c.name;
}

class LargeClaim : public testing::TestWithParam<Claim> {};

TEST_P(LargeClaim, CostsNoMoreThanWhatReallyUnpacks) {
  const Claim& c = GetParam();
  const Bytes container = ContainerOf(c.packedBuffer);
  std::vector<Record> records;
  bool refused = false;
  const int64_t growth = hostile::PeakMemoryGrowth([&] {
    try {
      records = Read(container);
    } catch (const EStoredDataError&) {
      refused = true;
    }
  });
  EXPECT_EQ(refused, !c.sound);
  if (c.sound) {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].contents.size(), GetLE32(c.packedBuffer.data()));
  } else if (growth >= 0) {
    EXPECT_LT(growth, hostile::kRefusalMemory)
        << "for a claim of " << GetLE32(c.packedBuffer.data());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Container, LargeClaim,
    testing::Values(Claim{"EmptyChunksClaimingTwoGiB", hostile::EmptyChunksClaimingTwoGiB(), false},
                    Claim{"ShortRunsClaimingBlocks", hostile::ShortRunsClaimingBlocks(), false},
                    Claim{"OneChunkClaimingTwoGiB",
                          hostile::PackedBuffer(0x7FFFFFFF,
                                                hostile::LongRunChunk(1, kPackBlockSize - 1), 1),
                          false},
                    Claim{"WholeRuns",
                          hostile::PackedBuffer(20 * kPackBlockSize,
                                                hostile::LongRunChunk(1, kPackBlockSize - 1), 20),
                          true}),
    [](const testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

}  // namespace
