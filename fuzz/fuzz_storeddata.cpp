// Fuzzes the stored-data container reader on arbitrary bytes. A container either reads
// or is refused with EStoredDataError or EReadError; any other exception escapes and
// counts as a crash. What reads, written again, reads back to the same records, and
// written once more gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "StoredData.h"
#include "Streams.h"

namespace {

using Records = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

Records ReadAll(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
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
  Records records;
  try {
    records = ReadAll(data, size);
  } catch (const EStoredDataError&) {
    return 0;
  } catch (const EReadError&) {
    return 0;
  }
  const std::vector<uint8_t> written = WriteAll(records);
  const Records reread = ReadAll(written.data(), written.size());
  if (reread != records || WriteAll(reread) != written) std::abort();
  return 0;
}
