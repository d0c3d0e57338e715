// Fuzzes the PE image reader (PeImage.h), the resource walk (PeResources.h) and the
// imports' walk (PeImports.h) on arbitrary bytes, in both layouts. The first 16 bytes are an address and a size to ask
// about, as the program asks at start-up whether its form resource lies in one section
// of its image (LiesInOneSection); the rest is the image. The sanitizers catch any read
// outside it; every range the reader gives must lie inside it and keep to its rules.
#include <cstdint>
#include <cstdlib>

#include "LittleEndian.h"
#include "PeImage.h"
#include "PeImports.h"
#include "PeResources.h"

namespace {

void Expect(bool condition) {
  if (!condition) std::abort();
}

// Whether size bytes at p lie inside the image's area.
bool Inside(const TPeImage& image, const uint8_t* p, uint64_t size) {
  return p >= image.Data() && size <= image.Size() &&
         static_cast<uint64_t>(p - image.Data()) <= image.Size() - size;
}

// What the start-up check says, and what the image gives for the range, agree.
void CheckRange(const TPeImage& image, uint64_t rva, uint64_t size) {
  const bool lies = image.LiesInOneSection(rva, size);
  const std::optional<TPeSection> section = image.SectionHolding(rva);
  if (lies) {
    Expect(section.has_value() && (section->Characteristics() & kPeSectionReadable));
    Expect(rva >= section->Address() && size <= section->End() - rva);
    Expect(section->End() <= image.SizeOfImage());
  }
  const uint8_t* bytes = image.Bytes(rva, size);
  if (bytes) Expect(lies && Inside(image, bytes, size));
}

void CheckHeaders(const TPeImage& image) {
  if (!image.Sound()) {
    Expect(image.SectionCount() == 0 && image.DirectoryCount() == 0 && image.Machine() == 0 &&
           image.SizeOfImage() == 0);
    return;
  }
  Expect(image.Magic() == kPe32Magic || image.Magic() == kPe32PlusMagic);
  Expect(image.DirectoryCount() <= image.SizeOfOptionalHeader() / 8);
  for (size_t i = 0; i < image.SectionCount(); ++i) {
    const TPeSection section = image.Section(i);
    Expect(Inside(image, section.Header(), TPeSection::kSize));
    Expect(section.Name().size() <= 8);
    // Each section's own start, as the program would ask about a resource there.
    CheckRange(image, section.Address(), section.End() - section.Address());
  }
  for (size_t i = 0; i < image.DirectoryCount(); ++i) {
    const TPeDirectory directory = image.Directory(i);
    CheckRange(image, directory.Address, directory.Size);
  }
}

void CheckResources(const TPeImage& image) {
  const TPeDirectory directory = image.Directory(kPeResourceDirectory);
  // Each data entry is reached through an 8-byte entry read at most once.
  const uint64_t most = directory.Size / 8;
  uint64_t visited = 0;
  ForEachResource(image, TPeResourceKey::Any(), TPeResourceKey::Any(),
                  [&](const TPeResource& resource) {
                    Expect(++visited <= most);
                    Expect(Inside(image, resource.Entry, 8));
                    Expect(GetLE32(resource.Entry) == resource.Address);
                    Expect(Inside(image, resource.Bytes, resource.Size));
                    Expect(image.LiesInOneSection(resource.Address, resource.Size));
                    return false;
                  });
  if (const std::optional<TPeResource> form =
          FindPeResource(image, kPeRcData, "TFORMSERVICEPACK")) {
    Expect(Inside(image, form->Bytes, form->Size));
  }
}

// Every name lies inside the image with its zero byte, and no more functions are read
// than the image has 4-byte entries.
void CheckImports(const TPeImage& image) {
  const std::optional<std::vector<TPeImportedDll>> dlls = ReadPeImports(image);
  if (!dlls) return;
  const auto inside = [&image](std::string_view name) {
    return Inside(image, reinterpret_cast<const uint8_t*>(name.data()), name.size() + 1) &&
           name.data()[name.size()] == 0;
  };
  uint64_t functions = 0;
  for (const TPeImportedDll& dll : *dlls) {
    Expect(inside(dll.Name));
    for (const TPeImportedFunction& function : dll.Functions) {
      Expect(function.Name.empty() || inside(function.Name));
      Expect(++functions <= image.Size() / 4);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const uint64_t rva = GetLE32(data) | uint64_t{GetLE32(data + 4)} << 32;
  const uint64_t length = GetLE32(data + 8) | uint64_t{GetLE32(data + 12)} << 32;
  for (const TPeLayout layout : {TPeLayout::File, TPeLayout::Loaded}) {
    const TPeImage image(data + 16, size - 16, layout);
    CheckRange(image, rva, length);
    CheckHeaders(image);
    CheckResources(image);
    CheckImports(image);
  }
  return 0;
}
