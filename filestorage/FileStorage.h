// The file storage component: carries any number of files inside the form of the
// window that owns it, as the binary property "StoredData", and writes them to disk
// on request or automatically when the form has been loaded. The container itself is
// read and written by StoredData.h; a container that breaks its own structure raises
// EStoredDataError and the damaged record is not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "FileReplace.h"
#include "Folders.h"
#include "StoredData.h"
#include "Streams.h"

enum TFileStorageOverwrite : uint8_t { owIfSizeDifferent, owNever, owAlways };

// Sender (the component's owner), FileName, FileSize, AllowExtracting (may be cleared).
using TOnExtractEvent = TEvent<TObject*, std::string, int32_t, bool&>;
// Sender (the component's owner), FileName, FileSize, Successfully.
using TOnExtractedEvent = TEvent<TObject*, std::string, int32_t, bool>;

// Where files go when no target name is given.
class TExtractTo : public TPersistent {
 public:
  static constexpr const char* StaticClassName = "TExtractTo";
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  bool CreatePath() const { return FCreatePath; }
  void SetCreatePath(bool value) { FCreatePath = value; }
  TToplevelDir ToplevelDir() const { return FToplevelDir; }
  void SetToplevelDir(TToplevelDir value) { FToplevelDir = value; }
  const std::string& Subdirectory() const { return FSubdirectory; }
  void SetSubdirectory(const std::string& value) { FSubdirectory = value; }

 private:
  bool FCreatePath = false;
  TToplevelDir FToplevelDir = tdCurrentDir;
  std::string FSubdirectory;
};

// The destination folder of the settings, to which a stored name is appended directly.
std::string ResolveExtractFolder(const TExtractTo& ExtractTo);

// Settings of the automatic extraction when the form has been loaded.
class TAutoExtract : public TPersistent {
 public:
  static constexpr const char* StaticClassName = "TAutoExtract";
  TAutoExtract();
  ~TAutoExtract() override;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  TExtractTo& ExtractTo() const { return *FExtractTo; }
  TFileStorageOverwrite Overwrite() const { return FOverwrite; }
  void SetOverwrite(TFileStorageOverwrite value) { FOverwrite = value; }
  bool RemoveOnTerminate() const { return FRemoveOnTerminate; }
  void SetRemoveOnTerminate(bool value) { FRemoveOnTerminate = value; }

 private:
  bool FEnabled = false;
  std::unique_ptr<TExtractTo> FExtractTo;
  TFileStorageOverwrite FOverwrite = owIfSizeDifferent;
  bool FRemoveOnTerminate = false;
};

class TFileStorage;

// One stored file: its name, size and whole contents, unpacked in memory.
class TStoredFile : public TPersistent {
 public:
  static constexpr const char* StaticClassName = "TStoredFile";
  explicit TStoredFile(TFileStorage* Storage);
  ~TStoredFile() override;
  const char* ClassName() const override { return StaticClassName; }

  const std::string& Name() const { return FName; }
  int32_t Size() const { return FSize; }
  const TMemoryStream& Data() const { return *FData; }

  // Reads one record: packed unless the component read a legacy container.
  void LoadFromStream(TStream& Stream);
  // Writes one record in the packed layout.
  void SaveToStream(TStream& Stream) const;
  // Writes the contents to FileName with the component's events. The former file is
  // replaced in one step only once every byte is on disk, so a failure leaves it
  // untouched. A veto by OnExtract gives True and touches nothing.
  virtual bool ExtractToFile(const std::string& FileName, bool CreatePath);
  // Like ExtractToFile, but replaces only the file that exists at FileName, as
  // ReplaceFileContents does in its ReplaceExisting mode: when it or its folder is
  // missing, or the file is gone at the final step, the write fails and nothing is
  // created. Notices tell when the replacement starts waiting for another program to
  // let go of the file, of each file of its temporary naming that it leaves beside, and
  // of the file read back. Checked: the file that FileName must lead to throughout.
  bool ReplaceExistingFile(const std::string& FileName, const TReplaceNotices& Notices = {},
                           const std::optional<TFileIdentity>& Checked = std::nullopt);

 private:
  friend class TFileStorage;

  bool WriteWithEvents(const std::string& FileName, bool CreatePath, TReplaceMode Mode,
                       const TReplaceNotices& Notices, const std::optional<TFileIdentity>& Checked);

  TFileStorage* FStorage;
  std::string FName;
  int32_t FSize = 0;
  std::unique_ptr<TMemoryStream> FData;
};

class TFileStorage : public TComponent {
 public:
  static constexpr const char* StaticClassName = "TFileStorage";
  explicit TFileStorage(TComponent* AOwner);
  // Removes what was written when AutoExtract.Enabled and RemoveOnTerminate both hold.
  ~TFileStorage() override;
  const char* ClassName() const override { return StaticClassName; }

  void DefineProperties(TFiler& Filer) override;
  void Published(TPropertyVisitor& v) override;
  // Extracts every stored file when AutoExtract.Enabled holds, outside the designer.
  // Under owIfSizeDifferent, an error (std::exception) while an existing file is measured
  // or rewritten gets one more extraction, whose own error passes; running out of memory
  // (std::bad_alloc) passes at once.
  void Loaded() override;

  // Writes stored file Index to FileName, or, when FileName is empty, to the resolved
  // destination folder followed by the stored name.
  bool ExtractFile(int32_t Index, const std::string& FileName);
  // Writes stored file Index over the existing file FileName and nothing else, keeping
  // its attributes, rights and creation time (ReplaceFileContents, ReplaceExisting): a
  // missing file or folder is a failure (False), and no folder or file is created,
  // whatever CreatePath says. LastError gives ERROR_FILE_NOT_FOUND when the file was gone
  // (also when it was removed while the replacement waited for another program to let
  // go of it), kTargetChanged when another file took its name. Checked, when given: the
  // identity of the file that the caller checked, which FileName must lead to from the
  // first look to the final step. Notices, when given, are told as the replacement runs
  // (TReplaceNotices); what they raise passes through, like the errors of the event
  // handlers.
  bool ReplaceFile(int32_t Index, const std::string& FileName, const TReplaceNotices& Notices = {},
                   const std::optional<TFileIdentity>& Checked = std::nullopt);
  // Why the last extraction gave False: the system's error code of the step that failed
  // (as ReplaceFileContents gives it); 0 after an extraction that wrote or was vetoed.
  uint32_t LastError() const { return FLastError; }

  void ReadStoredData(TStream& Stream);
  void WriteStoredData(TStream& Stream) const;
  // Stores a copy of Size bytes under Name after the stored files; Count then covers
  // every stored file. Contents too large for a record (FitsInStoredRecord) raise
  // Exception and store nothing.
  void AddFile(const std::string& Name, const uint8_t* Data, int64_t Size);

  TAutoExtract& AutoExtract() const { return *FAutoExtract; }
  // Read-only: the count comes from the stored data and AddFile, the size from the
  // stored files; the form stores neither.
  int32_t Count() const { return FCount; }
  int32_t DataSize() const;
  const TObjectList<TStoredFile>& Files() const { return *FFiles; }
  const TStringList& ExtractedFiles() const { return *FExtractedFiles; }
  bool Packed() const { return FPacked; }

  TOnExtractEvent OnExtract;
  TOnExtractedEvent OnExtracted;

 private:
  friend class TStoredFile;

  std::unique_ptr<TAutoExtract> FAutoExtract;
  std::unique_ptr<TObjectList<TStoredFile>> FFiles;
  std::unique_ptr<TStringList> FExtractedFiles;
  bool FPacked = false;
  int32_t FCount = 0;
  uint32_t FLastError = 0;
};

void RegisterFileStorage();
