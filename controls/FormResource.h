// Reading forms: a form resource is the binary form stream followed by its check value
// (FormCheckValue.h), stored as an RT_RCDATA resource named after the form's class. The
// reader creates the components by class name (ControlClasses.h registers them) and sets
// their properties; it makes no window, so that a form can also be read where no window
// may be shown (TForm::CreateHandle makes them). A resource that is missing, lies outside
// one section of the program's image (PeImage.h), fails its check or cannot be read
// (the form reader's and the components' EFilerError, a read past its end) raises
// EFormDamaged; other errors pass as they are.
#pragma once

#include <cstddef>
#include <string>

#include "Errors.h"
#include "Forms.h"

// The form resource is missing, lies outside the image, its check value does not match,
// it cannot be read, or it lacks what its form needs.
class EFormDamaged : public Exception {
 public:
  explicit EFormDamaged(const std::string& reason)
      : Exception("The form resource is damaged (" + reason + ")"), FReason(reason) {}
  // What is wrong with it, as the message gives it in brackets.
  const std::string& Reason() const { return FReason; }

 private:
  std::string FReason;
};

// Reads the bytes of a form resource into form (whose class name must be the form's).
void ReadFormData(TForm& form, const void* data, size_t size);
// The same for the RT_RCDATA resource of that name in the executable.
void ReadFormResource(TForm& form, const std::string& resourceName);
// The resource name of a form class: its class name in capitals.
std::string FormResourceName(const TForm& form);
