// Fuzzes the form reader on arbitrary bytes, with the test component classes
// registered. A form either reads or is refused with EFilerError or EReadError; any
// other exception escapes and counts as a crash. It reads alike from memory, where
// binary values are handed on in place, and from a stream that does not lie in memory,
// where they are copied. A form that reads writes back to a form that reads and writes
// again to the same bytes, and the walk of tools (FormWalk.h) takes it whole and ends
// where the reader ended.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "Errors.h"
#include "Filer.h"
#include "FormWalk.h"
#include "Streams.h"
#include "TestComponents.h"
#include "TestStreams.h"

namespace {

std::vector<uint8_t> Write(TComponent& root) {
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(root);
  return stream.Bytes();
}

std::unique_ptr<TComponent> Read(TStream& stream) {
  return TReader(stream).ReadComponent();
}

// The form read from stream and written again, or nothing when the form is refused.
std::optional<std::vector<uint8_t>> Rewritten(TStream& stream) {
  std::unique_ptr<TComponent> form;
  try {
    form = Read(stream);
  } catch (const EFilerError&) {
    return std::nullopt;
  } catch (const EReadError&) {
    return std::nullopt;
  }
  return Write(*form);
}

// Where the walk of the form at data ends; it raises what it refuses, which escapes.
int64_t WalkedEnd(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TFormLexer lexer(stream);
  TFormVisitor passing;
  WalkForm(lexer, passing);
  return stream.Position();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterTestComponents(), true);
  (void)registered;

  TReadOnlyMemoryStream inMemory(data, static_cast<int64_t>(size));
  const std::optional<std::vector<uint8_t>> written = Rewritten(inMemory);
  TStreamOutsideMemory outsideMemory(data, static_cast<int64_t>(size));
  if (Rewritten(outsideMemory) != written) std::abort();
  if (!written) return 0;
  if (WalkedEnd(data, size) != inMemory.Position()) std::abort();

  TReadOnlyMemoryStream writtenStream(written->data(), static_cast<int64_t>(written->size()));
  if (Write(*Read(writtenStream)) != *written) std::abort();
  return 0;
}
