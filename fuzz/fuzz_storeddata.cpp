// Fuzzes the stored-data container reader on arbitrary bytes. A container either reads
// or is refused with EStoredDataError or EReadError; any other exception escapes and
// counts as a crash. It reads alike from memory, where the packed bytes are unpacked in
// place, and from a stream that does not lie in memory, where they are copied first.
// What reads, written again, reads back to the same records, and written once more gives
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StoredData.h"
#include "Streams.h"
#include "TestStreams.h"

namespace {

using Records = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

Records ReadAll(TStream& stream) {
  const TContainerHeader header = ReadContainerHeader(stream);
  Records records;
  for (int32_t i = 0; i < header.Count; ++i) {
    std::string name;
    TMemoryStream contents;
    ReadStoredRecord(stream, header.Packed, name, contents);
    records.emplace_back(std::move(name), contents.Bytes());
  }
  return records;
}

// The records, or nothing when the container is refused.
std::optional<Records> TryReadAll(TStream& stream) {
  try {
    return ReadAll(stream);
  } catch (const EStoredDataError&) {
    return std::nullopt;
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

std::vector<uint8_t> WriteAll(const Records& records) {
  TMemoryStream stream;
  WriteContainerHeader(stream, static_cast<int32_t>(records.size()));
  for (const auto& [name, contents] : records) {
    WriteStoredRecord(stream, name, contents.data(), static_cast<int32_t>(contents.size()));
  }
  return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream inMemory(data, static_cast<int64_t>(size));
  const std::optional<Records> records = TryReadAll(inMemory);
  TStreamOutsideMemory outsideMemory(data, static_cast<int64_t>(size));
  if (TryReadAll(outsideMemory) != records) std::abort();
  if (!records) return 0;

  const std::vector<uint8_t> written = WriteAll(*records);
  TReadOnlyMemoryStream writtenStream(written.data(), static_cast<int64_t>(written.size()));
  const Records reread = ReadAll(writtenStream);
  if (reread != *records || WriteAll(reread) != written) std::abort();
  return 0;
}
