// Fuzzes the stored-data locator of sfp on arbitrary bytes: a container, a form stream
// or an executable. It either finds a container that lies inside the data or gives a
// problem text; the sanitizers catch any read outside the data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StoredDataLocator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StoredDataLocation where;
  std::string problem;
  if (!LocateStoredData(data, size, where, problem)) {
    if (problem.empty()) std::abort();
    return 0;
  }
  if (where.present &&
      (where.container < data || where.size > size || where.container > data + size - where.size)) {
    std::abort();
  }
  return 0;
}
