#include "FormResource.h"

#include <windows.h>

#include "Filer.h"
#include "FormCheckValue.h"
#include "LetterCase.h"
#include "PeImage.h"

namespace {

// Whether the resource at data lies inside the executable's own image: the resource
// directory is part of the file and may claim bytes that the image does not hold.
bool LiesInProgramImage(const void* data, DWORD size) {
  const HMODULE module = GetModuleHandleA(nullptr);
  // The headers are the first pages of the image; only they are read.
  MEMORY_BASIC_INFORMATION headers;
  if (!VirtualQuery(module, &headers, sizeof headers) || headers.BaseAddress != module) {
    return false;
  }
  // Unsigned differences: on a 32-bit system an address past 4 GiB wraps around, and
  // the difference still gives the resource's offset.
  const uintptr_t rva = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(module);
  const TPeImage image(reinterpret_cast<const uint8_t*>(module), headers.RegionSize,
                       TPeLayout::Loaded);
  return image.LiesInOneSection(rva, size);
}

}  // namespace

void ReadFormData(TForm& form, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t formSize = 0;
  const TFormCheck check = CheckFormResource(bytes, size, formSize);
  // One place raises either error: each raise costs ServicePack.exe code.
  if (check != TFormCheck::Matches) {
    throw EFormDamaged(check == TFormCheck::Missing ? "no check value"
                                                    : "the check value does not match");
  }
  TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(formSize));
  // What the reader and the components raise for a form that is not as its class needs
  // it, and a read past its end, are damage; any other error (memory, the platform's)
  // passes as it is.
  try {
    TReader(stream).ReadRootComponent(form);
  } catch (const EFilerError& error) {
    throw EFormDamaged(error.what());
  } catch (const EReadError& error) {
    throw EFormDamaged(error.what());
  }
}

void ReadFormResource(TForm& form, const std::string& resourceName) {
  HRSRC info = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = data ? SizeofResource(nullptr, info) : 0;
  // One place raises either error, as in ReadFormData.
  if (!data || !LiesInProgramImage(data, size)) {
    throw EFormDamaged(data ? "the resource " + resourceName + " lies outside the program"
                            : "there is no resource " + resourceName);
  }
  ReadFormData(form, data, size);
}

std::string FormResourceName(const TForm& form) {
  return UpperCaseLetters(form.ClassName());
}
