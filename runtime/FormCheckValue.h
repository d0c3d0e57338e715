// The bytes of a form resource: the binary form stream (Filer.h) followed by its check
// value, the CRC-32 (Crc32.h) of the form's bytes, 4 bytes little-endian. The form
// compiler appends it; the program and sfp check it before they take the form.
//
// The functions are inline, so that a program takes only the one it calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Crc32.h"
#include "LittleEndian.h"

constexpr size_t kFormCheckValueSize = 4;

// The form's bytes followed by their check value.
inline std::vector<uint8_t> WithFormCheckValue(const uint8_t* form, size_t size) {
  std::vector<uint8_t> resource(form, form + size);
  resource.resize(size + kFormCheckValueSize);
  PutLE32(resource.data() + size, Crc32(form, size));
  return resource;
}

enum class TFormCheck {
  Matches,  // the form is the bytes before the check value
  Missing,  // fewer bytes than a check value
  Differs   // the check value is not that of the bytes before it
};

// Checks the check value at the end of the size bytes of a form resource; formSize is
// the size of the form before it.
inline TFormCheck CheckFormResource(const uint8_t* resource, size_t size, size_t& formSize) {
  formSize = 0;
  if (size < kFormCheckValueSize) return TFormCheck::Missing;
  formSize = size - kFormCheckValueSize;
  return Crc32(resource, formSize) == GetLE32(resource + formSize) ? TFormCheck::Matches
                                                                   : TFormCheck::Differs;
}
