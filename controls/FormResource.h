// Reading forms: a form resource is the binary form stream followed by its CRC-32,
// little-endian, stored as an RT_RCDATA resource named after the form's class. The
// reader creates the components by class name, sets their properties and then makes
// the form's windows; a resource that is missing, lies outside the program's image,
// fails its check or cannot be read raises EFormDamaged and leaves the form without
// windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Errors.h"
#include "Forms.h"

// The form resource is missing, lies outside the image, its check value does not match,
// or it cannot be read.
class EFormDamaged : public Exception {
 public:
  explicit EFormDamaged(const std::string& what)
      : Exception("The form resource is damaged (" + what + ")") {}
};

// Reads the bytes of a form resource into form (whose class name must be the form's)
// and creates its windows.
void ReadFormData(TForm& form, const void* data, size_t size);
// The same for the RT_RCDATA resource of that name in the executable.
void ReadFormResource(TForm& form, const std::string& resourceName);
// The resource name of a form class: its class name in capitals.
std::string FormResourceName(const TForm& form);

// Whether size bytes at rva lie inside one readable section of a loaded image (PE32 or
// PE32+) and inside the image, as the headers say; headers holds the first headersSize
// bytes of the image. False when the headers themselves do not fit.
bool LiesInOneSection(const uint8_t* headers, size_t headersSize, uint64_t rva, uint64_t size);

// Registers the control classes (and TForm) for the form reader.
void RegisterControls();
