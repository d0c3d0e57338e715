/*
 * Classifies the input by its first bytes and gives where the stored-data container lies inside
 * it, without copying. A form is walked with TStoredDataFinder, which records the binary
 * StoredData of the first TFileStorage object. An executable is searched for its first form-signed
 * RT_RCDATA resource, which is then located as a form. Damage raised in the locators and
 * EFilerError from the form lexer are both caught in LocateStoredData and turned into the problem
 * text.
 */
#include "StoredDataLocator.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "FormCheckValue.h"
#include "FormWalk.h"
#include "PeResources.h"
#include "Streams.h"

namespace {

constexpr char kExecutableSignature[2] = {'M', 'Z'};
constexpr std::string_view kStorageClass = "TFileStorage";
constexpr std::string_view kStoredDataProperty = "StoredData";
constexpr const char* kBadHeaders = "the executable's headers are damaged";
constexpr const char* kBadResources = "the executable's resources are damaged";
constexpr const char* kNoResources = "the executable holds no resources";

// Raised inside the locators and turned into the problem text at the top, as is the
// EFilerError of a damaged form.
struct Damage {
  std::string what;
};

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

// Notes the "StoredData" of the first TFileStorage object of a walked form.
class TStoredDataFinder : public TFormVisitor {
 public:
  // Only the first TFileStorage object sets FInStorage, and every later object clears it.
  // Properties of later objects are therefore ignored, even when they bear the same name.
  void Object(const std::string& className) override {
    FInStorage = !FoundStorage && className == kStorageClass;
    FoundStorage = FoundStorage || FInStorage;
  }
  // Gives true only when it has read the value itself. A second StoredData, or one that is not
  // binary, is reported as damage.
  bool Property(const std::string& name, uint8_t tag, TFormLexer& lexer) override {
    if (!FInStorage || name != kStoredDataProperty) return false;
    if (tag != vaBinary) TFormLexer::Damaged("StoredData is not binary data");
    if (FoundData) TFormLexer::Damaged("StoredData appears twice");
    FoundData = true;
    const int32_t length = lexer.ReadBinaryLength(name);
    std::vector<uint8_t> copy;  // stays empty: the form is a view of the data
    Data = lexer.Stream().ReadInPlace(length, copy);
    DataSize = static_cast<size_t>(length);
    return true;
  }

  bool FoundStorage = false;
  bool FoundData = false;
  const uint8_t* Data = nullptr;
  size_t DataSize = 0;

 private:
  bool FInStorage = false;
};

// A form stream, alone or followed by the CRC-32 of its bytes.
void LocateInForm(const uint8_t* data, size_t size, StoredDataLocation& location) {
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TFormLexer lexer(stream);
  TStoredDataFinder finder;
  WalkForm(lexer, finder);
  const size_t formSize = static_cast<size_t>(stream.Position());
  // Leftover bytes are accepted only when they are exactly one check value and CheckFormResource
  // reports a match.
  if (formSize != size) {
    if (size - formSize != kFormCheckValueSize) TFormLexer::Damaged("bytes after its end");
    size_t checkedSize = 0;
    if (CheckFormResource(data, size, checkedSize) != TFormCheck::Matches) {
      TFormLexer::Damaged("the check value does not match");
    }
  }
  // A storage object without StoredData is no failure: present stays false, and ReadStorage stands
  // an empty container in for it.
  if (!finder.FoundStorage) throw Damage{"the form holds no TFileStorage"};
  location.present = finder.FoundData;
  location.container = finder.Data;
  location.size = finder.DataSize;
}

// The first RT_RCDATA resource of an executable that is a form stream (PeResources.h).
void LocateInExecutable(const uint8_t* data, size_t size, StoredDataLocation& location) {
  const TPeImage image(data, size, TPeLayout::File);
  if (!image.Sound()) throw Damage{kBadHeaders};
  const uint8_t* form = nullptr;
  size_t formSize = 0;
  const TPeResourcesResult walk =
      ForEachResource(image, kPeRcData, TPeResourceKey::Any(), [&](const TPeResource& resource) {
        if (!HasFormSignature(resource.Bytes, resource.Size)) return false;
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
  // The location is reset first, so a failure leaves the defaults rather than a half-filled
  // location.
  location = StoredDataLocation();
  try {
    if (HasFormSignature(data, size)) {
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
  } catch (const EFilerError& damage) {
    problem = damage.what();
    return false;
  }
  return true;
}
