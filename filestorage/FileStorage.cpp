/*
 * Implements the file storage component: the published settings, writing one stored file to disk
 * with the component's events, automatic extraction once loading ends, removal of written files on
 * destruction, and the binary "StoredData" property, whose records StoredData.h reads and writes.
 * Each stored file reaches its component through FStorage to fire OnExtract and OnExtracted, set
 * LastError and add to the extracted list. ReadStoredData must set FPacked before any record
 * loads, because LoadFromStream reads it. AutoExtract decides the target folder, the overwrite
 * rule and whether written files are removed.
 */
#include "FileStorage.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <new>

#include "FileExists.h"
#include "FileReplace.h"

namespace {

// One name per TToplevelDir value, fourteen in all, in the order the enum declares them, so each
// name's position matches its enumerator's value.
constexpr const char* kToplevelDirNames[] = {
    "tdCurrentDir",  "tdWindowsDir", "tdTempDir",    "tdSystemDir", "tdMediaDir",
    "tdCursorsDir",  "tdHelpDir",    "tdSamplesDir", "tdDesktop",   "tdProgramFiles",
    "tdMyDocuments", "tdMyPictures", "tdAppData",    "tdNone"};
constexpr const char* kOverwriteNames[] = {"owIfSizeDifferent", "owNever", "owAlways"};

}  // namespace

void TExtractTo::Published(TPropertyVisitor& v) {
  v.Boolean("CreatePath", FCreatePath, true);
  v.Enum("ToplevelDir", FToplevelDir, kToplevelDirNames, std::optional(tdCurrentDir));
  v.String("Subdirectory", FSubdirectory);
}

std::string ResolveExtractFolder(const TExtractTo& ExtractTo) {
  return ResolveExtractFolder(ExtractTo.ToplevelDir(), ExtractTo.Subdirectory());
}

// TExtractTo starts with CreatePath false; it is set to true here to match the default that
// TExtractTo::Published declares for it.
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
  // A file without a component reads the packed layout; otherwise FPacked comes from the container
  // header that ReadStoredData has already read.
  ReadStoredRecord(Stream, !FStorage || FStorage->FPacked, FName, *FData);
  FSize = static_cast<int32_t>(FData->Size());
}

void TStoredFile::SaveToStream(TStream& Stream) const {
  // FSize and FData's size are set together in LoadFromStream and AddFile, so they agree here; the
  // record is always written packed.
  WriteStoredRecord(Stream, FName, FData->Memory(), FSize);
}

bool TStoredFile::ExtractToFile(const std::string& FileName, bool CreatePath) {
  return WriteWithEvents(FileName, CreatePath, TReplaceMode::CreateOrReplace, {}, std::nullopt);
}

bool TStoredFile::ReplaceExistingFile(const std::string& FileName, const TReplaceNotices& Notices,
                                      const std::optional<TFileIdentity>& Checked) {
  return WriteWithEvents(FileName, false, TReplaceMode::ReplaceExisting, Notices, Checked);
}

bool TStoredFile::WriteWithEvents(const std::string& FileName, bool CreatePath, TReplaceMode Mode,
                                  const TReplaceNotices& Notices,
                                  const std::optional<TFileIdentity>& Checked) {
  TObject* sender = FStorage ? FStorage->Owner() : nullptr;
  bool allowExtracting = true;
  // Cleared before OnExtract so that a veto leaves 0.
  if (FStorage) FStorage->FLastError = 0;
  if (FStorage && FStorage->OnExtract)
    FStorage->OnExtract(sender, FileName, FSize, allowExtracting);
  // A veto skips the write, the extracted list and OnExtracted alike.
  if (!allowExtracting) return true;
  if (CreatePath) CreateFileFolders(FileName);
  const uint32_t error =
      ReplaceFileContents(FileName, FData->Memory(), FSize, Mode, Notices, Checked);
  const bool result = error == 0;
  if (FStorage) FStorage->FLastError = error;
  // Only successful writes are recorded, and only while RemoveOnTerminate holds at that moment;
  // the destructor also needs Enabled before it deletes them.
  if (result && FStorage && FStorage->AutoExtract().RemoveOnTerminate()) {
    FStorage->FExtractedFiles->Add(FileName);
  }
  // LastError is already set, so an OnExtracted handler can read why the write failed.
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
  // The last argument is FCount != 0, so a storage that has read or added no files reports no data
  // to write.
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
    // The stored name is appended to the folder directly: tdNone with Subdirectory "out" gives
    // "outa.txt" for "a.txt", while tdTempDir with "x" gives the temporary folder followed by
    // "x\a.txt".
    const std::string path = ResolveExtractFolder(FAutoExtract->ExtractTo()) + file.Name();
    const bool createPath = FAutoExtract->ExtractTo().CreatePath();
    // The results are not checked here; LastError holds that of the last file tried.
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
        // An error while measuring or writing (an event handler's) gets one more try,
        // whose own error is not caught. Running out of memory is no error of this file:
        // it passes at once.
        try {
          // FileSize64 gives -1 for a file it cannot open, which differs from every stored size,
          // so such a file is written again.
          if (FileSize64(path) != int64_t{file.Size()}) file.ExtractToFile(path, createPath);
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception&) {
          file.ExtractToFile(path, createPath);
        }
        break;
    }
  }
}

bool TFileStorage::ExtractFile(int32_t Index, const std::string& FileName) {
  TStoredFile& file = *FFiles->Items(Index);
  // CreatePath comes from the AutoExtract settings even when a FileName is given.
  const std::string target =
      FileName.empty() ? ResolveExtractFolder(FAutoExtract->ExtractTo()) + file.Name() : FileName;
  return file.ExtractToFile(target, FAutoExtract->ExtractTo().CreatePath());
}

bool TFileStorage::ReplaceFile(int32_t Index, const std::string& FileName,
                               const TReplaceNotices& Notices,
                               const std::optional<TFileIdentity>& Checked) {
  // A successful replacement is also added to the extracted list when RemoveOnTerminate holds, so
  // it too is deleted on destruction.
  return FFiles->Items(Index)->ReplaceExistingFile(FileName, Notices, Checked);
}

void TFileStorage::ReadStoredData(TStream& Stream) {
  const TContainerHeader header = ReadContainerHeader(Stream);
  FPacked = header.Packed;
  // FCount takes the header's count before the records load; if a record raises, the list holds
  // fewer files than FCount says, which DataSize allows for.
  FCount = header.Count;
  for (int32_t i = 0; i < FCount; ++i) {
    auto file = std::make_unique<TStoredFile>(this);
    file->LoadFromStream(Stream);
    FFiles->Add(std::move(file));
  }
}

void TFileStorage::WriteStoredData(TStream& Stream) const {
  // The header always carries the signature and the records are packed, so a legacy container is
  // stored packed when saved.
  WriteContainerHeader(Stream, FCount);
  for (int32_t i = 0; i < FCount; ++i) FFiles->Items(i)->SaveToStream(Stream);
}

void TFileStorage::AddFile(const std::string& Name, const uint8_t* Data, int64_t Size) {
  // Checked before any memory is sized; the packed bound must fit the record's 32-bit length
  // field.
  if (!FitsInStoredRecord(Size)) {
    throw Exception(Name + " is too large to store (" + std::to_string(Size) + " bytes)");
  }
  auto file = std::make_unique<TStoredFile>(this);
  file->FName = Name;
  file->FSize = static_cast<int32_t>(Size);
  file->FData->SetSize(Size);
  std::copy(Data, Data + Size, file->FData->Memory());
  FFiles->Add(std::move(file));
  // Counted from the list, so FCount covers files read earlier as well as this one.
  FCount = FFiles->Count();
}

int32_t TFileStorage::DataSize() const {
  uint32_t sum = 0;  // wraps like the 32-bit sum it stands for
  // Guards against an FCount larger than the list after a failed read.
  const int32_t count = std::min(FCount, static_cast<int32_t>(FFiles->Count()));
  for (int32_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(FFiles->Items(i)->Size());
  return static_cast<int32_t>(sum);
}

void RegisterFileStorage() {
  TClassRegistry::Register<TFileStorage>();
}
