#include "FormResource.h"

#include <windows.h>

#include <cctype>

#include "Controls.h"
#include "Crc32.h"
#include "Dialogs.h"
#include "Filer.h"
#include "LittleEndian.h"

namespace {

// Offsets in the headers of a PE image, the same for PE32 and PE32+ up to SizeOfImage.
constexpr size_t kNewHeaderOffset = 0x3C;  // IMAGE_DOS_HEADER.e_lfanew
constexpr size_t kFileHeader = 4;          // after the signature "PE\0\0"
constexpr size_t kSectionCount = kFileHeader + 2;
constexpr size_t kOptionalHeaderSize = kFileHeader + 16;
constexpr size_t kOptionalHeader = kFileHeader + IMAGE_SIZEOF_FILE_HEADER;
constexpr size_t kSizeOfImage = 56;  // in the optional header
constexpr size_t kSectionVirtualSize = 8, kSectionAddress = 12, kSectionRawSize = 16,
                 kSectionCharacteristics = 36;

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
  return LiesInOneSection(reinterpret_cast<const uint8_t*>(module), headers.RegionSize, rva, size);
}

}  // namespace

bool LiesInOneSection(const uint8_t* headers, size_t headersSize, uint64_t rva, uint64_t size) {
  if (headersSize < kNewHeaderOffset + 4 || GetLE16(headers) != IMAGE_DOS_SIGNATURE) return false;
  const uint64_t pe = GetLE32(headers + kNewHeaderOffset);
  if (pe + kOptionalHeader + kSizeOfImage + 4 > headersSize) return false;
  if (GetLE32(headers + pe) != IMAGE_NT_SIGNATURE) return false;
  const uint8_t* optional = headers + pe + kOptionalHeader;
  const uint16_t magic = GetLE16(optional);
  const uint16_t optionalSize = GetLE16(headers + pe + kOptionalHeaderSize);
  if ((magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) ||
      optionalSize < kSizeOfImage + 4) {
    return false;
  }
  const uint64_t imageSize = GetLE32(optional + kSizeOfImage);
  const uint64_t table = pe + kOptionalHeader + optionalSize;
  const uint64_t sections = GetLE16(headers + pe + kSectionCount);
  if (table + sections * IMAGE_SIZEOF_SECTION_HEADER > headersSize) return false;
  for (uint64_t i = 0; i < sections; ++i) {
    const uint8_t* section = headers + table + i * IMAGE_SIZEOF_SECTION_HEADER;
    const uint64_t virtualSize = GetLE32(section + kSectionVirtualSize);
    const uint64_t start = GetLE32(section + kSectionAddress);
    // A section without a virtual size spans its raw data.
    const uint64_t end = start + (virtualSize ? virtualSize : GetLE32(section + kSectionRawSize));
    if (rva < start || rva >= end) continue;
    // A section that is not readable is mapped without access.
    const bool readable = GetLE32(section + kSectionCharacteristics) & IMAGE_SCN_MEM_READ;
    return readable && size <= end - rva && end <= imageSize;
  }
  return false;
}

void ReadFormData(TForm& form, const void* data, size_t size) {
  if (size < 4) throw EFormDamaged("no check value");
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t formSize = size - 4;
  if (Crc32(bytes, formSize) != GetLE32(bytes + formSize)) {
    throw EFormDamaged("the check value does not match");
  }
  TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(formSize));
  try {
    TReader(stream).ReadRootComponent(form);
  } catch (const Exception& error) {
    throw EFormDamaged(error.what());
  }
  form.CreateHandle();
}

void ReadFormResource(TForm& form, const std::string& resourceName) {
  HRSRC info = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EFormDamaged("there is no resource " + resourceName);
  const DWORD size = SizeofResource(nullptr, info);
  if (!LiesInProgramImage(data, size)) {
    throw EFormDamaged("the resource " + resourceName + " lies outside the program");
  }
  ReadFormData(form, data, size);
}

std::string FormResourceName(const TForm& form) {
  std::string name = form.ClassName();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void RegisterControls() {
  TClassRegistry::Register<TForm>();
  TClassRegistry::Register<TImage>();
  TClassRegistry::Register<TBevel>();
  TClassRegistry::Register<TLabel>();
  TClassRegistry::Register<TBitBtn>();
  TClassRegistry::Register<TRichEdit>();
  TClassRegistry::Register<TProgressBar>();
  TClassRegistry::Register<TOpenDialog>();
}
