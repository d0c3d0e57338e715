// Fuzzes the form reader on arbitrary bytes, with the test component classes
// registered. A form either reads or is refused with EFilerError or EReadError; any
// other exception escapes and counts as a crash. A form that reads writes back to a
// form that reads and writes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Errors.h"
#include "Filer.h"
#include "Streams.h"
#include "TestComponents.h"

namespace {

std::vector<uint8_t> Write(TComponent& root) {
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(root);
  return stream.Bytes();
}

std::unique_ptr<TComponent> Read(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  return TReader(stream).ReadComponent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterTestComponents(), true);
  (void)registered;

  std::unique_ptr<TComponent> form;
  try {
    form = Read(data, size);
  } catch (const EFilerError&) {
    return 0;
  } catch (const EReadError&) {
    return 0;
  }
  const std::vector<uint8_t> written = Write(*form);
  if (Write(*Read(written.data(), written.size())) != written) std::abort();
  return 0;
}
