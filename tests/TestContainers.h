// Stored-data containers for the tests: the legacy container, into which any list of
// files can be put, and the packed container that the file storage component writes
// of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileStorage.h"
#include "Streams.h"

using Bytes = std::vector<uint8_t>;
using StoredFiles = std::vector<std::pair<std::string, Bytes>>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// The count, 32 ignored bits, then raw records.
inline Bytes LegacyContainer(const StoredFiles& files, uint32_t ignored = 0) {
  Bytes b;
  Put32(b, static_cast<uint32_t>(files.size()));
  Put32(b, ignored);
  for (const auto& [name, contents] : files) {
    Put32(b, static_cast<uint32_t>(name.size()));
    PutText(b, name);
    Put32(b, static_cast<uint32_t>(contents.size()));
    b.insert(b.end(), contents.begin(), contents.end());
  }
  return b;
}

// What the component writes for these files.
inline Bytes PackedContainer(const StoredFiles& files) {
  TFileStorage storage(nullptr);
  for (const auto& [name, contents] : files) {
    storage.AddFile(name, contents.data(), static_cast<int64_t>(contents.size()));
  }
  TMemoryStream out;
  storage.WriteStoredData(out);
  return out.Bytes();
}
