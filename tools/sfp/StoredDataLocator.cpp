#include "StoredDataLocator.h"

#include <cstring>
#include <string_view>

#include "Filer.h"
#include "FormCheckValue.h"
#include "LittleEndian.h"
#include "PeResources.h"

namespace {

constexpr char kFormSignature[4] = {'S', 'F', 'R', 'M'};
constexpr char kExecutableSignature[2] = {'M', 'Z'};
constexpr std::string_view kStorageClass = "TFileStorage";
constexpr std::string_view kStoredDataProperty = "StoredData";
constexpr const char* kBadHeaders = "the executable's headers are damaged";
constexpr const char* kBadResources = "the executable's resources are damaged";
constexpr const char* kNoResources = "the executable holds no resources";

// Raised inside the walkers and turned into the problem text at the top.
struct Damage {
  std::string what;
};

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

// Walks a form stream by the tags of its values (layout in Filer.h) and notes the
// "StoredData" of the first TFileStorage object on the way.
class FormWalker {
 public:
  FormWalker(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  // Walks the whole form and gives the number of bytes it takes.
  size_t Walk() {
    FAt = sizeof kFormSignature;
    const std::string_view className = Name();
    if (className.empty()) throw Damage{"the form is damaged (class name)"};
    Object(className, 0);
    return FAt;
  }

  bool FoundStorage = false;
  bool FoundData = false;
  const uint8_t* Data = nullptr;
  size_t DataSize = 0;

 private:
  void Object(std::string_view className, int depth) {
    if (depth > kMaxFormDepth) Damaged("nesting");
    Name();  // the object name
    const bool isStorage = !FoundStorage && className == kStorageClass;
    FoundStorage = FoundStorage || isStorage;
    Properties(depth, isStorage);
    for (std::string_view child = Name(); !child.empty(); child = Name()) Object(child, depth + 1);
  }

  void Properties(int depth, bool ofStorage) {
    if (depth > kMaxFormDepth) Damaged("nesting");
    for (std::string_view name = Name(); !name.empty(); name = Name()) {
      const uint8_t tag = Byte();
      if (ofStorage && name == kStoredDataProperty) {
        if (tag != vaBinary) Damaged("StoredData is not binary data");
        if (FoundData) Damaged("StoredData appears twice");
        FoundData = true;
        DataSize = Length("length of StoredData");
        Data = Take(DataSize);
      } else {
        Value(tag, depth);
      }
    }
  }

  void Value(uint8_t tag, int depth) {
    switch (tag) {
      case vaInt32:
        Take(4);
        break;
      case vaFalse:
      case vaTrue:
        break;
      case vaIdent:
        Name();
        break;
      case vaString:
      case vaBinary:
        Take(Length("length of a value"));
        break;
      case vaSet:
        while (!Name().empty()) {
        }
        break;
      case vaStrings: {
        // Every string takes at least its 4-byte length.
        const size_t count = Length("count of strings");
        if (count > (FSize - FAt) / 4) Damaged("count of strings");
        for (size_t i = 0; i < count; ++i) Take(Length("length of a string"));
        break;
      }
      case vaObject:
        Properties(depth + 1, false);
        break;
      default:
        Damaged("unknown value tag " + std::to_string(tag));
    }
  }

  const uint8_t* Take(size_t length) {
    if (length > FSize - FAt) Damaged("end of data");
    const uint8_t* taken = FData + FAt;
    FAt += length;
    return taken;
  }
  uint8_t Byte() { return *Take(1); }
  // A 32-bit length that must be non-negative and fit in what is left.
  size_t Length(const char* what) {
    const uint32_t length = GetLE32(Take(4));
    if (length > 0x7FFFFFFF || length > FSize - FAt) Damaged(what);
    return length;
  }
  std::string_view Name() {
    const uint8_t length = Byte();
    return {reinterpret_cast<const char*>(Take(length)), length};
  }
  [[noreturn]] static void Damaged(const std::string& what) {
    throw Damage{"the form is damaged (" + what + ")"};
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

// A form stream, alone or followed by the CRC-32 of its bytes.
void LocateInForm(const uint8_t* data, size_t size, StoredDataLocation& location) {
  FormWalker walker(data, size);
  const size_t formSize = walker.Walk();
  if (formSize != size) {
    if (size - formSize != kFormCheckValueSize) {
      throw Damage{"the form is damaged (bytes after its end)"};
    }
    size_t checkedSize = 0;
    if (CheckFormResource(data, size, checkedSize) != TFormCheck::Matches) {
      throw Damage{"the form is damaged (the check value does not match)"};
    }
  }
  if (!walker.FoundStorage) throw Damage{"the form holds no TFileStorage"};
  location.present = walker.FoundData;
  location.container = walker.Data;
  location.size = walker.DataSize;
}

// The first RT_RCDATA resource of an executable that is a form stream (PeResources.h).
void LocateInExecutable(const uint8_t* data, size_t size, StoredDataLocation& location) {
  const TPeImage image(data, size, TPeLayout::File);
  if (!image.Sound()) throw Damage{kBadHeaders};
  const uint8_t* form = nullptr;
  size_t formSize = 0;
  const TPeResourcesResult walk =
      ForEachResource(image, kPeRcData, TPeResourceKey::Any(), [&](const TPeResource& resource) {
        if (!StartsWith(resource.Bytes, resource.Size, kFormSignature, sizeof kFormSignature)) {
          return false;
        }
        form = resource.Bytes;
        formSize = resource.Size;
        return true;
      });
  if (walk == TPeResourcesResult::NoResources) throw Damage{kNoResources};
  if (walk == TPeResourcesResult::Damaged) throw Damage{kBadResources};
  if (!form) throw Damage{"the executable holds no form resource"};
  LocateInForm(form, formSize, location);
}

}  // namespace

bool LocateStoredData(const uint8_t* data, size_t size, StoredDataLocation& location,
                      std::string& problem) {
  location = StoredDataLocation();
  try {
    if (StartsWith(data, size, kFormSignature, sizeof kFormSignature)) {
      location.source = StoredDataSource::Form;
      LocateInForm(data, size, location);
    } else if (StartsWith(data, size, kExecutableSignature, sizeof kExecutableSignature)) {
      location.source = StoredDataSource::Executable;
      LocateInExecutable(data, size, location);
    } else {
      location.present = true;
      location.container = data;
      location.size = size;
    }
  } catch (const Damage& damage) {
    problem = damage.what;
    return false;
  }
  return true;
}
