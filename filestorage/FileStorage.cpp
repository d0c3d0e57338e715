#include "FileStorage.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "FSSFPack.h"
#include "FileReplace.h"
#include "LittleEndian.h"

namespace {

constexpr char kSignature[4] = {'S', 'F', 'P', '1'};
// The signature read as one little-endian 32-bit value.
constexpr int32_t kSignatureValue = 0x31504653;

const TIdentNames kToplevelDirNames = {
    "tdCurrentDir",  "tdWindowsDir", "tdTempDir",    "tdSystemDir", "tdMediaDir",
    "tdCursorsDir",  "tdHelpDir",    "tdSamplesDir", "tdDesktop",   "tdProgramFiles",
    "tdMyDocuments", "tdMyPictures", "tdAppData",    "tdNone"};
const TIdentNames kOverwriteNames = {"owIfSizeDifferent", "owNever", "owAlways"};

// Reads a 32-bit field of the container; a stream that ends inside it is damage.
int32_t ReadField(TStream& stream, const char* what) {
  uint8_t b[4];
  if (stream.Read(b, 4) != 4) throw EStoredDataError(what);
  return static_cast<int32_t>(GetLE32(b));
}

void WriteField(TStream& stream, int32_t value) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(value));
  stream.WriteBuffer(b, 4);
}

// A length field that must be non-negative and no larger than what the stream
// still holds, so that damage never leads to a huge allocation.
int32_t ReadLength(TStream& stream, const char* what) {
  const int32_t length = ReadField(stream, what);
  if (length < 0 || length > stream.Remaining()) throw EStoredDataError(what);
  return length;
}

// Checks that the chunk area is a sequence of whole chunks and that their number is
// the one that size bytes are cut into, before any memory is sized after it.
void CheckChunks(const std::vector<uint8_t>& chunks, int32_t size) {
  int64_t count = 0;
  size_t at = 0;
  while (at < chunks.size()) {
    if (chunks.size() - at < 2) throw EStoredDataError("chunk length");
    at += 2 + GetLE16(&chunks[at]);
    ++count;
  }
  if (at != chunks.size()) throw EStoredDataError("chunk lengths");
  if (count != (int64_t{size} + kPackBlockSize - 1) / kPackBlockSize) {
    throw EStoredDataError("unpacked size");
  }
}

bool FileExists(const std::string& fileName) {
  const DWORD attributes = GetFileAttributesA(fileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void TExtractTo::Published(TPropertyVisitor& v) {
  v.Boolean("CreatePath", FCreatePath, true);
  v.Enum("ToplevelDir", FToplevelDir, kToplevelDirNames, std::optional(tdCurrentDir));
  v.String("Subdirectory", FSubdirectory);
}

std::string ResolveExtractFolder(const TExtractTo& ExtractTo) {
  return ResolveExtractFolder(ExtractTo.ToplevelDir(), ExtractTo.Subdirectory());
}

TAutoExtract::TAutoExtract() : FExtractTo(std::make_unique<TExtractTo>()) {
  FExtractTo->SetCreatePath(true);
}

TAutoExtract::~TAutoExtract() = default;

void TAutoExtract::Published(TPropertyVisitor& v) {
  v.Boolean("Enabled", FEnabled, false);
  v.Object("ExtractTo", *FExtractTo);
  v.Enum("Overwrite", FOverwrite, kOverwriteNames, std::optional(owIfSizeDifferent));
  v.Boolean("RemoveOnTerminate", FRemoveOnTerminate, false);
}

TStoredFile::TStoredFile(TFileStorage* Storage)
    : FStorage(Storage), FData(std::make_unique<TMemoryStream>()) {}

TStoredFile::~TStoredFile() = default;

void TStoredFile::LoadFromStream(TStream& Stream) {
  const int32_t nameLength = ReadLength(Stream, "name length");
  FName.assign(nameLength, '\0');
  if (nameLength && Stream.Read(FName.data(), nameLength) != nameLength) {
    throw EStoredDataError("name");
  }
  const int32_t length = ReadField(Stream, "record length");
  if (!FStorage || FStorage->FPacked) {
    LoadPacked(Stream, length);
  } else {
    LoadRaw(Stream, length);
  }
}

void TStoredFile::LoadPacked(TStream& Stream, int32_t PackedLength) {
  if (PackedLength < 4 || PackedLength > Stream.Remaining()) {
    throw EStoredDataError("packed length");
  }
  const int32_t size = ReadField(Stream, "unpacked size");
  if (size < 0) throw EStoredDataError("unpacked size");
  std::vector<uint8_t> chunks(PackedLength - 4);
  if (Stream.Read(chunks.data(), static_cast<int32_t>(chunks.size())) !=
      static_cast<int32_t>(chunks.size())) {
    throw EStoredDataError("chunks");
  }
  CheckChunks(chunks, size);
  FData->SetSize(size);
  if (UnpackBuffer(chunks.data(), FData->Memory(), static_cast<int32_t>(chunks.size()), size) !=
      size) {
    throw EStoredDataError("chunks of " + FName);
  }
  FSize = size;
}

void TStoredFile::LoadRaw(TStream& Stream, int32_t Size) {
  if (Size < 0) throw EStoredDataError("size");
  // Contents the stream cannot supply in full are a read error, found before memory
  // is sized after them.
  if (Size > Stream.Remaining()) throw EReadError();
  FData->SetSize(Size);
  Stream.ReadBuffer(FData->Memory(), Size);
  FSize = Size;
}

void TStoredFile::SaveToStream(TStream& Stream) const {
  WriteField(Stream, static_cast<int32_t>(FName.size()));
  Stream.WriteBuffer(FName.data(), static_cast<int32_t>(FName.size()));
  std::vector<uint8_t> packed(PackBound(FSize));
  const int32_t length = PackBuffer(FData->Memory(), packed.data(), FSize);
  WriteField(Stream, length);
  Stream.WriteBuffer(packed.data(), length);
}

bool TStoredFile::ExtractToFile(const std::string& FileName, bool CreatePath) {
  return WriteWithEvents(FileName, CreatePath, TReplaceMode::CreateOrReplace);
}

bool TStoredFile::ReplaceExistingFile(const std::string& FileName) {
  return WriteWithEvents(FileName, false, TReplaceMode::ReplaceExisting);
}

bool TStoredFile::WriteWithEvents(const std::string& FileName, bool CreatePath, TReplaceMode Mode) {
  TObject* sender = FStorage ? FStorage->Owner() : nullptr;
  bool allowExtracting = true;
  if (FStorage) FStorage->FLastError = 0;
  if (FStorage && FStorage->OnExtract)
    FStorage->OnExtract(sender, FileName, FSize, allowExtracting);
  if (!allowExtracting) return true;
  if (CreatePath) CreateFileFolders(FileName);
  const uint32_t error = ReplaceFileContents(FileName, FData->Memory(), FSize, Mode);
  const bool result = error == 0;
  if (FStorage) FStorage->FLastError = error;
  if (result && FStorage && FStorage->AutoExtract().RemoveOnTerminate()) {
    FStorage->FExtractedFiles->Add(FileName);
  }
  if (FStorage && FStorage->OnExtracted) FStorage->OnExtracted(sender, FileName, FSize, result);
  return result;
}

TFileStorage::TFileStorage(TComponent* AOwner)
    : TComponent(AOwner),
      FAutoExtract(std::make_unique<TAutoExtract>()),
      FFiles(std::make_unique<TObjectList<TStoredFile>>()),
      FExtractedFiles(std::make_unique<TStringList>()) {}

TFileStorage::~TFileStorage() {
  if (FAutoExtract->Enabled() && FAutoExtract->RemoveOnTerminate()) {
    for (int i = 0; i < FExtractedFiles->Count(); ++i) {
      DeleteFileA(FExtractedFiles->Strings(i).c_str());
    }
    if (FExtractedFiles->Count() > 0) {
      const std::string folder = ExtractFilePath(FExtractedFiles->Strings(0));
      if (FolderIsEmpty(folder)) RemoveDirectoryA(folder.c_str());
    }
  }
  FExtractedFiles.reset();
  FFiles.reset();
  FAutoExtract.reset();
}

void TFileStorage::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "StoredData", [this](TStream& s) { ReadStoredData(s); },
      [this](TStream& s) { WriteStoredData(s); }, FCount != 0);
}

void TFileStorage::Published(TPropertyVisitor& v) {
  v.Object("AutoExtract", *FAutoExtract);
  v.Event("OnExtract", OnExtract);
  v.Event("OnExtracted", OnExtracted);
}

void TFileStorage::Loaded() {
  TComponent::Loaded();
  if (!FAutoExtract->Enabled() || Designing()) return;
  const int count = FFiles->Count();
  for (int i = 0; i < count; ++i) {
    TStoredFile& file = *FFiles->Items(i);
    const std::string path = ResolveExtractFolder(FAutoExtract->ExtractTo()) + file.Name();
    const bool createPath = FAutoExtract->ExtractTo().CreatePath();
    switch (FAutoExtract->Overwrite()) {
      case owAlways:
        file.ExtractToFile(path, createPath);
        break;
      case owNever:
        if (!FileExists(path)) file.ExtractToFile(path, createPath);
        break;
      case owIfSizeDifferent:
        if (!FileExists(path)) {
          file.ExtractToFile(path, createPath);
          break;
        }
        // An error while measuring or writing gets one more try, whose own error
        // is not caught.
        try {
          if (FileSize64(path) != int64_t{file.Size()}) file.ExtractToFile(path, createPath);
        } catch (...) {
          file.ExtractToFile(path, createPath);
        }
        break;
    }
  }
}

bool TFileStorage::ExtractFile(int32_t Index, const std::string& FileName) {
  TStoredFile& file = *FFiles->Items(Index);
  const std::string target =
      FileName.empty() ? ResolveExtractFolder(FAutoExtract->ExtractTo()) + file.Name() : FileName;
  return file.ExtractToFile(target, FAutoExtract->ExtractTo().CreatePath());
}

bool TFileStorage::ReplaceFile(int32_t Index, const std::string& FileName) {
  return FFiles->Items(Index)->ReplaceExistingFile(FileName);
}

void TFileStorage::ReadStoredData(TStream& Stream) {
  FCount = ReadField(Stream, "count");
  FPacked = FCount == kSignatureValue;
  if (FPacked) {
    FCount = ReadField(Stream, "count");
  } else {
    ReadField(Stream, "header");
  }
  for (int32_t i = 0; i < FCount; ++i) {
    auto file = std::make_unique<TStoredFile>(this);
    file->LoadFromStream(Stream);
    FFiles->Add(std::move(file));
  }
}

void TFileStorage::WriteStoredData(TStream& Stream) const {
  Stream.WriteBuffer(kSignature, 4);
  WriteField(Stream, FCount);
  for (int32_t i = 0; i < FCount; ++i) FFiles->Items(i)->SaveToStream(Stream);
}

int32_t TFileStorage::DataSize() const {
  uint32_t sum = 0;  // wraps like the 32-bit sum it stands for
  const int32_t count = std::min(FCount, static_cast<int32_t>(FFiles->Count()));
  for (int32_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(FFiles->Items(i)->Size());
  return static_cast<int32_t>(sum);
}

void RegisterFileStorage() {
  TClassRegistry::Register<TFileStorage>();
}
