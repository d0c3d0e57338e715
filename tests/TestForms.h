// A root component written as the bytes of a form and read back from them, through the
// filer as a form resource is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "Filer.h"
#include "Streams.h"

inline std::vector<uint8_t> WriteForm(TComponent& root) {
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(root);
  return stream.Bytes();
}

inline std::unique_ptr<TComponent> ReadForm(const std::vector<uint8_t>& form) {
  TReadOnlyMemoryStream stream(form.data(), static_cast<int64_t>(form.size()));
  return TReader(stream).ReadComponent();
}
