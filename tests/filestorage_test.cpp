// The file storage component writing real files: extraction with its events, the
// replacement of a target that keeps the former file whenever the new one cannot be
// put in place, automatic extraction under each overwrite policy, and the removal of
// what was written when the component is destroyed.
#include "FileStorage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SysErrorMessage.h"
#include "TestFiles.h"

namespace {

// Contents and names as byte strings.
using StoredFiles = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------------
// Fixtures: stored files, real files in a temporary folder, event logs.

void Store(TFileStorage& storage, const StoredFiles& files) {
  for (const auto& [name, contents] : files) {
    storage.AddFile(name, reinterpret_cast<const uint8_t*>(contents.data()),
                    static_cast<int64_t>(contents.size()));
  }
}

std::unique_ptr<TFileStorage> StorageWith(const StoredFiles& files) {
  // The component gets no owner: the unique_ptr alone decides when it is destroyed, and its events
  // report a null sender.
  auto storage = std::make_unique<TFileStorage>(nullptr);
  Store(*storage, files);
  return storage;
}

// Bytes that differ from position to position, so a shifted or partial copy shows.
std::string Pattern(size_t size, unsigned seed) {
  std::string b(size, '\0');
  // With seed 1, byte 0 is 7 and byte 1 is 31 + 7 = 38. Without the i / 251 term the bytes would
  // repeat every 256 positions. That term adds 1 or 2 over any 256 positions, so bytes 256 apart
  // still differ.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return b;
}

// True when nothing else holds the file open: it opens without any sharing.
bool OpensExclusively(const std::string& path) {
  // Asks for read, write and delete access with a sharing mode of 0. This fails while any other
  // handle is open on the file, and also when the file does not exist.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// A window that owns a file storage component.
class TOwnerForm : public TComponent {
 public:
  using TComponent::TComponent;
  // A named TComponent subclass serving as the owner, so the tests can compare &owner_ with the
  // sender the events report.
  const char* ClassName() const override { return "TOwnerForm"; }
};

// One call of OnExtract or OnExtracted; successfully is true for OnExtract.
struct ExtractCall {
  TObject* sender;
  std::string fileName;
  int32_t fileSize;
  bool successfully;
  // Compares all four fields, so that EXPECT_EQ can compare whole vectors of recorded calls in
  // order.
  bool operator==(const ExtractCall& o) const {
    return sender == o.sender && fileName == o.fileName && fileSize == o.fileSize &&
           successfully == o.successfully;
  }
};

// Used by googletest to print an ExtractCall when an expectation on it fails.
void PrintTo(const ExtractCall& c, std::ostream* os) {
  *os << "{" << c.sender << ", " << c.fileName << ", " << c.fileSize << ", " << c.successfully
      << "}";
}

// Records the calls of both events of a component.
struct EventLog {
  explicit EventLog(TFileStorage& storage) {
    // Leaves the allow flag untouched, so extraction goes ahead, and always records true as the
    // fourth field.
    storage.OnExtract = [this](TObject* sender, std::string fileName, int32_t fileSize, bool&) {
      extract.push_back({sender, fileName, fileSize, true});
    };
    storage.OnExtracted = [this](TObject* sender, std::string fileName, int32_t fileSize,
                                 bool successfully) {
      extracted.push_back({sender, fileName, fileSize, successfully});
    };
  }
  // One entry per call, in call order. extract gets OnExtract calls and extracted gets OnExtracted
  // calls.
  std::vector<ExtractCall> extract, extracted;
};

// Copies the component's list of paths that will be removed on destruction, in the order they were
// added.
std::vector<std::string> Recorded(const TFileStorage& storage) {
  std::vector<std::string> paths;
  for (int i = 0; i < storage.ExtractedFiles().Count(); ++i)
    paths.push_back(storage.ExtractedFiles().Strings(i));
  return paths;
}

using Names = std::vector<std::string>;

// Stored at index 0 by the Extraction fixture. Its size of 3000 is the fileSize the events are
// expected to report.
const std::string kData = Pattern(3000, 1);

// A component owned by a window, carrying a file of 3000 bytes and an empty one.
class Extraction : public testing::Test {
 protected:
  // Members are built in declaration order (temp_, owner_, storage_, log_), so owner_ exists
  // before it owns the new component, and log_ hooks the events only after storage_ is bound.
  // Index 0 is data.bin with 3000 bytes and index 1 is empty.bin with none.
  Extraction() : storage_(*new TFileStorage(&owner_)) {
    Store(storage_, {{"data.bin", kData}, {"empty.bin", ""}});
  }

  // Declared first, so it is destroyed last, after owner_.
  TempFolder temp_;
  TOwnerForm owner_{nullptr};
  TFileStorage& storage_;
  EventLog log_{storage_};
};

// ---------------------------------------------------------------------------------
// Extraction on request

TEST_F(Extraction, ExplicitNameGetsTheStoredBytes) {
  const std::string target = temp_ / "out.bin";
  EXPECT_TRUE(storage_.ExtractFile(0, target));
  EXPECT_EQ(ReadAll(target), kData);
  EXPECT_EQ(Entries(temp_.path()), Names({"out.bin"}));
  // Each event fires exactly once, with the owner as sender and the full target path as given.
  EXPECT_EQ(log_.extract, std::vector<ExtractCall>({{&owner_, target, 3000, true}}));
  EXPECT_EQ(log_.extracted, std::vector<ExtractCall>({{&owner_, target, 3000, true}}));
  // The path is recorded for removal only while RemoveOnTerminate is set.
  EXPECT_TRUE(Recorded(storage_).empty()) << "RemoveOnTerminate is off";
}

TEST(ExtractionWithoutOwner, SenderIsEmpty) {
  TempFolder temp;
  auto storage = StorageWith({{"a", "abc"}});
  EventLog log(*storage);
  // The sender is null because StorageWith creates the component with no owner.
  EXPECT_TRUE(storage->ExtractFile(0, temp / "a"));
  EXPECT_EQ(log.extract, std::vector<ExtractCall>({{nullptr, temp / "a", 3, true}}));
  EXPECT_EQ(log.extracted, std::vector<ExtractCall>({{nullptr, temp / "a", 3, true}}));
}

// Without a name the target is the resolved folder followed by the stored name; that
// full path goes to both events and to the paths recorded for removal.
struct ResolvedTarget {
  // Used only to name the generated test.
  const char* name;
  TToplevelDir toplevelDir;
};

class ExtractionToResolvedFolder : public testing::TestWithParam<ResolvedTarget> {};

// With an empty name, ExtractFile builds the path from ExtractTo. The test checks that this exact
// full path appears in both events and in the removal list.
TEST_P(ExtractionToResolvedFolder, FullPathGoesToEventsAndRemovalList) {
  TempFolder temp;
  // The executable's folder must not come from the working directory.
  WorkingDirectory workingDirectory(temp.path());
  // The process id keeps concurrent test processes from writing the same file in the shared
  // executable folder.
  const std::string storedName =
      "filestorage_test." + std::to_string(GetCurrentProcessId()) + ".bin";
  TOwnerForm owner(nullptr);
  auto& storage = *new TFileStorage(&owner);
  Store(storage, {{storedName, kData}});
  EventLog log(storage);
  TExtractTo& extractTo = storage.AutoExtract().ExtractTo();
  extractTo.SetToplevelDir(GetParam().toplevelDir);
  std::string folder;
  // With tdNone, the subdirectory given with a trailing backslash is the whole folder. With
  // tdCurrentDir, the file is expected in ExecutableFolder(), and the working directory has been
  // moved elsewhere.
  if (GetParam().toplevelDir == tdNone) {
    folder = temp.path() + "\\";
    extractTo.SetSubdirectory(folder);
  } else {
    folder = ExecutableFolder();
  }
  // Turned on so that the resolved path must show up in Recorded.
  storage.AutoExtract().SetRemoveOnTerminate(true);
  const std::string target = folder + storedName;

  const bool result = storage.ExtractFile(0, "");
  // Reads and deletes the file before the expectations run, so a file left in the executable
  // folder, outside temp, does not outlast the test whatever the results.
  const std::string written = ReadAll(target);
  DeleteFileA(target.c_str());
  EXPECT_TRUE(result);
  EXPECT_EQ(written, kData) << target;
  EXPECT_EQ(log.extract, std::vector<ExtractCall>({{&owner, target, 3000, true}}));
  EXPECT_EQ(log.extracted, std::vector<ExtractCall>({{&owner, target, 3000, true}}));
  EXPECT_EQ(Recorded(storage), Names({target}));
}

INSTANTIATE_TEST_SUITE_P(FileStorage, ExtractionToResolvedFolder,
                         testing::Values(ResolvedTarget{"SubdirectoryAlone", tdNone},
                                         ResolvedTarget{"ExecutableFolder", tdCurrentDir}),
                         [](const auto& info) { return std::string(info.param.name); });

// CreatePath is on by default (ReplaceExisting asserts this), so both a and b are created.
TEST_F(Extraction, CreatePathMakesMissingFolders) {
  const std::string target = temp_ / "a\\b\\out.bin";
  EXPECT_TRUE(storage_.ExtractFile(0, target));
  EXPECT_EQ(ReadAll(target), kData);
  EXPECT_EQ(Entries(temp_ / "a\\b"), Names({"out.bin"}));
}

TEST_F(Extraction, MissingFolderWithoutCreatePathFails) {
  // With CreatePath off, the missing folder makes the write fail. RemoveOnTerminate is set to show
  // that a failed path is not recorded.
  storage_.AutoExtract().ExtractTo().SetCreatePath(false);
  storage_.AutoExtract().SetRemoveOnTerminate(true);
  const std::string target = temp_ / "a\\b\\out.bin";
  EXPECT_FALSE(storage_.ExtractFile(0, target));
  EXPECT_TRUE(Entries(temp_.path()).empty()) << "no folder made";
  // OnExtracted still fires and reports false.
  EXPECT_EQ(log_.extracted, std::vector<ExtractCall>({{&owner_, target, 3000, false}}));
  EXPECT_TRUE(Recorded(storage_).empty());
}

TEST_F(Extraction, IndexOutOfRangeFailsBeforeAnyEvent) {
  // Index 5 is past the two stored files. Both the resolved-name path and the explicit-name path
  // must raise the error before anything happens.
  for (const std::string& name : {std::string(), temp_ / "x.bin"}) {
    try {
      storage_.ExtractFile(5, name);
      ADD_FAILURE() << "no error for '" << name << "'";
    } catch (const EListError& e) {
      // The exact message includes the bad index.
      EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
  }
  EXPECT_TRUE(log_.extract.empty());
  EXPECT_TRUE(log_.extracted.empty());
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(Extraction, VetoGivesTrueAndTouchesNothing) {
  storage_.AutoExtract().SetRemoveOnTerminate(true);
  int vetoes = 0;
  // Setting allowExtracting to false vetoes the extraction. This runs for both an existing target
  // and one whose folder is missing.
  storage_.OnExtract = [&](TObject*, std::string, int32_t, bool& allowExtracting) {
    allowExtracting = false;
    ++vetoes;
  };
  const std::string existing = temp_ / "existing.bin";
  WriteAll(existing, "former");
  // A veto counts as success: the result is true, yet the former contents stay and the folder new
  // is not created.
  EXPECT_TRUE(storage_.ExtractFile(0, existing));
  EXPECT_TRUE(storage_.ExtractFile(0, temp_ / "new\\new.bin"));
  EXPECT_EQ(vetoes, 2);
  EXPECT_EQ(ReadAll(existing), "former");
  EXPECT_EQ(Entries(temp_.path()), Names({"existing.bin"}));
  // OnExtracted never fires after a veto, and nothing is recorded for removal.
  EXPECT_TRUE(log_.extracted.empty());
  EXPECT_TRUE(Recorded(storage_).empty());
}

// An error raised by a handler reaches the caller, and no handle of the extraction
// stays open: the target can be opened without sharing and deleted.
class HandlerError : public Extraction, public testing::WithParamInterface<bool> {};

TEST_P(HandlerError, ReachesTheCallerWithNoHandleLeftOpen) {
  // true raises the error from OnExtracted, false from OnExtract.
  const bool fromOnExtracted = GetParam();
  const std::string target = temp_ / "target.bin";
  WriteAll(target, "former");
  bool openedExclusivelyInHandler = false;
  if (fromOnExtracted) {
    storage_.OnExtracted = [&](TObject*, std::string fileName, int32_t, bool) {
      // OnExtracted runs only after the component's own handle on the target is closed, so the
      // check inside the handler passes.
      openedExclusivelyInHandler = OpensExclusively(fileName);
      throw std::runtime_error("handler failed");
    };
  } else {
    storage_.OnExtract = [&](TObject*, std::string fileName, int32_t, bool&) {
      // OnExtract runs before the target is opened, so the former file can be opened exclusively.
      openedExclusivelyInHandler = OpensExclusively(fileName);
      throw std::runtime_error("handler failed");
    };
  }
  try {
    storage_.ExtractFile(0, target);
    ADD_FAILURE() << "the handler's error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "handler failed");
  }
  EXPECT_TRUE(openedExclusivelyInHandler);
  // An OnExtract error comes before writing, so "former" stays. An OnExtracted error comes after
  // the new bytes are in place.
  EXPECT_EQ(ReadAll(target), fromOnExtracted ? kData : "former");
  EXPECT_EQ(Entries(temp_.path()), Names({"target.bin"}));
  // After the error no handle of the component remains, so an exclusive open and a deletion both
  // succeed.
  EXPECT_TRUE(OpensExclusively(target));
  EXPECT_TRUE(DeleteFileA(target.c_str()));
}

INSTANTIATE_TEST_SUITE_P(FileStorage, HandlerError, testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "OnExtracted" : "OnExtract");
});

// A target, new or existing, holds exactly the stored bytes afterwards.
struct Replacement {
  const char* name;
  // Index 0 expects kData and index 1 expects an empty file.
  int index;           // of the stored file: 0 holds 3000 bytes, 1 none
  // Only whether former is null matters. The existing file is filled with Pattern(formerSize, 9).
  const char* former;  // the existing target's contents; nullptr: no target
  // The size of the former file in bytes.
  size_t formerSize;
};

class ReplacedTarget : public Extraction, public testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedTarget, HoldsExactlyTheStoredBytes) {
  const Replacement& r = GetParam();
  const std::string target = temp_ / "target.bin";
  if (r.former) WriteAll(target, Pattern(r.formerSize, 9));
  EXPECT_TRUE(storage_.ExtractFile(r.index, target));
  EXPECT_EQ(ReadAll(target), r.index == 0 ? kData : "");
  // The size check catches a leftover tail. A 10000-byte former file replaced by 3000 bytes must
  // end at 3000, not stay at 10000.
  EXPECT_EQ(FileSize64(target), r.index == 0 ? 3000 : 0);
  // The replacement must not leave any temporary file beside the target.
  EXPECT_EQ(Entries(temp_.path()), Names({"target.bin"})) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(FileStorage, ReplacedTarget,
                         testing::Values(Replacement{"EmptyFileCreated", 1, nullptr, 0},
                                         Replacement{"EmptyFileOverLargerOne", 1, "", 5},
                                         Replacement{"LargerFileReplacedWhole", 0, "", 10000},
                                         Replacement{"SmallerFileGrown", 0, "", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A target that cannot be replaced keeps its former contents; the extraction gives
// False, leaves no temporary file and records nothing.
enum class Obstacle { OpenWithoutDeleteSharing, OpenWithoutSharing, FolderInItsPlace };

// Each case pairs an obstacle with the error code expected from LastError.
struct Blocked {
  const char* name;
  Obstacle obstacle;
  DWORD error;  // the system's code that LastError gives
};

class BlockedTarget : public Extraction, public testing::WithParamInterface<Blocked> {};

TEST_P(BlockedTarget, KeepsItsFormerContents) {
  storage_.AutoExtract().SetRemoveOnTerminate(true);
  const std::string target = temp_ / "target.bin";
  const std::string former = Pattern(5000, 4);
  HANDLE holder = INVALID_HANDLE_VALUE;
  if (GetParam().obstacle == Obstacle::FolderInItsPlace) {
    // A folder with a file inside sits where the target file should go.
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    WriteAll(target + "\\inside.bin", former);
  } else {
    WriteAll(target, former);
    // The first case shares read and write but not delete. The second shares nothing. Both block
    // replacing the target.
    const DWORD sharing = GetParam().obstacle == Obstacle::OpenWithoutDeleteSharing
                              ? FILE_SHARE_READ | FILE_SHARE_WRITE
                              : 0;
    holder = CreateFileA(target.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  }

  // The holder is closed right after the call. With a sharing mode of 0, the ReadAll check below
  // could not open the file while it was held.
  const bool result = storage_.ExtractFile(0, target);
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

  EXPECT_FALSE(result);
  // On a mismatch, the system's text for the code is printed.
  EXPECT_EQ(storage_.LastError(), GetParam().error) << SysErrorMessage(storage_.LastError());
  // OnExtract saw the request as allowed, and OnExtracted reports the failure.
  EXPECT_EQ(log_.extract, std::vector<ExtractCall>({{&owner_, target, 3000, true}}));
  EXPECT_EQ(log_.extracted, std::vector<ExtractCall>({{&owner_, target, 3000, false}}));
  EXPECT_TRUE(Recorded(storage_).empty());
  // No temporary file is left next to the blocked target.
  EXPECT_EQ(Entries(temp_.path()), Names({"target.bin"})) << "no temporary file left";
  if (GetParam().obstacle == Obstacle::FolderInItsPlace) {
    EXPECT_TRUE(IsFolder(target));
    EXPECT_EQ(Entries(target), Names({"inside.bin"}));
    EXPECT_EQ(ReadAll(target + "\\inside.bin"), former);
  } else {
    EXPECT_EQ(ReadAll(target), former);
  }
}

// All three obstacles give ERROR_ACCESS_DENIED.
INSTANTIATE_TEST_SUITE_P(
    FileStorage, BlockedTarget,
    testing::Values(Blocked{"OpenWithoutDeleteSharing", Obstacle::OpenWithoutDeleteSharing,
                            ERROR_ACCESS_DENIED},
                    Blocked{"OpenWithoutSharing", Obstacle::OpenWithoutSharing,
                            ERROR_ACCESS_DENIED},
                    Blocked{"FolderInItsPlace", Obstacle::FolderInItsPlace, ERROR_ACCESS_DENIED}),
    [](const auto& info) { return std::string(info.param.name); });

// The last extraction's error code: set by a failure, cleared by a success and by a veto.
TEST_F(Extraction, LastErrorTellsWhyTheLastExtractionFailed) {
  // A fresh component reports 0.
  EXPECT_EQ(storage_.LastError(), 0u);
  storage_.AutoExtract().ExtractTo().SetCreatePath(false);
  // With CreatePath off, a missing folder gives ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(storage_.ExtractFile(0, temp_ / "missing\\out.bin"));
  EXPECT_EQ(storage_.LastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A successful extraction resets LastError to 0.
  EXPECT_TRUE(storage_.ExtractFile(0, temp_ / "out.bin"));
  EXPECT_EQ(storage_.LastError(), 0u);
  // The target is the temporary folder itself. It fails with some nonzero code; the test does not
  // pin which one.
  EXPECT_FALSE(storage_.ExtractFile(0, temp_.path()));
  EXPECT_NE(storage_.LastError(), 0u);
  storage_.OnExtract = [](TObject*, std::string, int32_t, bool& allowExtracting) {
    allowExtracting = false;
  };
  // A veto on the same folder target returns true and clears the error left by the previous call.
  EXPECT_TRUE(storage_.ExtractFile(0, temp_.path()));
  EXPECT_EQ(storage_.LastError(), 0u);
}

// ReplaceFile writes over the file that exists and nothing else: a missing file or
// folder fails with the system's code and creates nothing, though CreatePath is set.
struct Existing {
  const char* name;
  // A relative path below temp_, appended with operator/.
  const char* target;  // below the temporary folder, which holds "folder\\target.bin"
  // 0 means the replacement is expected to succeed.
  DWORD error;         // 0: replaced
};

class ReplaceExisting : public Extraction, public testing::WithParamInterface<Existing> {};

TEST_P(ReplaceExisting, WritesOnlyOverTheExistingFile) {
  const Existing& r = GetParam();
  // CreatePath is confirmed on, so the missing-folder cases show that ReplaceFile does not create
  // folders anyway.
  ASSERT_TRUE(storage_.AutoExtract().ExtractTo().CreatePath());
  storage_.AutoExtract().SetRemoveOnTerminate(true);
  temp_.Subfolder("folder");
  WriteAll(temp_ / "folder\\target.bin", "former");
  const std::string target = temp_ / r.target;

  // Unlike ExtractFile, ReplaceFile only writes over a file that already exists.
  const bool result = storage_.ReplaceFile(0, target);

  EXPECT_EQ(result, r.error == 0);
  EXPECT_EQ(storage_.LastError(), r.error) << SysErrorMessage(storage_.LastError());
  EXPECT_EQ(log_.extract, std::vector<ExtractCall>({{&owner_, target, 3000, true}}));
  EXPECT_EQ(log_.extracted, std::vector<ExtractCall>({{&owner_, target, 3000, result}}));
  // The target is recorded for removal only when the replacement succeeded.
  EXPECT_EQ(Recorded(storage_), result ? Names({target}) : Names());
  EXPECT_EQ(ReadAll(temp_ / "folder\\target.bin"), result ? kData : "former");
  // Neither a new folder nor a stray file appears on failure.
  EXPECT_EQ(Entries(temp_.path()), Names({"folder"})) << "no folder made";
  EXPECT_EQ(Entries(temp_ / "folder"), Names({"target.bin"})) << "no file made or left";
}

// OtherLetterCase succeeds through the file system's case-insensitive lookup. The events still
// report the path in the letter case it was given.
INSTANTIATE_TEST_SUITE_P(
    FileStorage, ReplaceExisting,
    testing::Values(Existing{"Existing", "folder\\target.bin", 0},
                    Existing{"OtherLetterCase", "FOLDER\\Target.BIN", 0},
                    Existing{"MissingFile", "folder\\other.bin", ERROR_FILE_NOT_FOUND},
                    Existing{"MissingFolder", "gone\\target.bin", ERROR_PATH_NOT_FOUND},
                    Existing{"MissingFolders", "gone\\deeper\\target.bin", ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

// ReplaceFile is the updater's replacement: it keeps the target's attributes, tells
// its Waiting notice once when another program holds the target, and fails with
// ERROR_FILE_NOT_FOUND, creating nothing, when the target is removed while it waits.
struct Waited {
  const char* name;
  // Chooses what the Waiting notice does once the holder is released.
  bool removedWhileWaiting;  // else the holder lets go
  DWORD error;
};

class ReplaceWhileHeld : public Extraction, public testing::WithParamInterface<Waited> {};

TEST_P(ReplaceWhileHeld, TellsOfTheWaitAndKeepsTheAttributes) {
  const Waited& w = GetParam();
  const std::string target = temp_ / "Stelvane.exe";
  WriteAll(target, "former");
  // Hidden and system attributes are set. The value read back is what must survive the
  // replacement.
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const DWORD attributes = GetFileAttributesA(target.c_str());
  // HeldFile is given read and write sharing but not delete sharing, like the
  // OpenWithoutDeleteSharing case that makes ExtractFile fail. ReplaceFile must wait instead.
  HeldFile scanner(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  int waits = 0;

  TReplaceNotices notices;
  // Closes the holder so the wait can end. In the removal case it first clears the attributes,
  // then deletes the target.
  notices.Waiting = [&] {
    ++waits;
    scanner.Close();
    if (w.removedWhileWaiting) {
      SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      EXPECT_TRUE(DeleteFileA(target.c_str()));
    }
  };
  const bool result = storage_.ReplaceFile(0, target, notices);

  EXPECT_EQ(result, w.error == 0);
  EXPECT_EQ(storage_.LastError(), w.error) << SysErrorMessage(storage_.LastError());
  // Waiting is told only once, however long the wait lasts.
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(log_.extracted, std::vector<ExtractCall>({{&owner_, target, 3000, result}}));
  if (w.removedWhileWaiting) {
    EXPECT_TRUE(Entries(temp_.path()).empty()) << "nothing created or left";
  } else {
    EXPECT_EQ(ReadAll(target), kData);
    // The new contents arrive but the hidden and system attributes remain.
    EXPECT_EQ(GetFileAttributesA(target.c_str()), attributes);
    EXPECT_EQ(Entries(temp_.path()), Names({"Stelvane.exe"})) << "no temporary file left";
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The first case succeeds. In the second, the target vanishes during the wait and the call fails
// with ERROR_FILE_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(FileStorage, ReplaceWhileHeld,
                         testing::Values(Waited{"HolderLetsGo", false, 0},
                                         Waited{"RemovedWhileWaiting", true, ERROR_FILE_NOT_FOUND}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Automatic extraction when the form has been loaded

// Three stored files of ten bytes; the folder holds one of the same size with other
// bytes, one of another size, and lacks the third.
const StoredFiles kAutoFiles = {
    {"same.bin", "0123456789"}, {"other.bin", "abcdefghij"}, {"missing.bin", "ABCDEFGHIJ"}};
// Ten bytes, the same size as the stored same.bin, but different bytes.
const std::string kSameSizeFormer = "----------";
// Three bytes against the ten stored in other.bin.
const std::string kOtherSizeFormer = "old";

class AutoExtraction : public testing::Test {
 protected:
  // The files extract into temp_ when Loaded() runs. same.bin and other.bin already exist there;
  // missing.bin does not.
  AutoExtraction() : storage_(*new TFileStorage(&owner_)) {
    Store(storage_, kAutoFiles);
    storage_.AutoExtract().SetEnabled(true);
    storage_.AutoExtract().ExtractTo().SetToplevelDir(tdNone);
    storage_.AutoExtract().ExtractTo().SetSubdirectory(temp_.path() + "\\");
    WriteAll(temp_ / "same.bin", kSameSizeFormer);
    WriteAll(temp_ / "other.bin", kOtherSizeFormer);
  }

  // The stored names that OnExtract was called for.
  Names ExtractedNames() const {
    Names names;
    for (const ExtractCall& c : log_.extract)
      names.push_back(c.fileName.substr(temp_.path().size() + 1));
    return names;
  }

  TempFolder temp_;
  TOwnerForm owner_{nullptr};
  TFileStorage& storage_;
  EventLog log_{storage_};
};

// Each case makes Loaded() do nothing: either extraction is disabled, or it is enabled but the
// component is designing.
struct Idle {
  const char* name;
  bool enabled;
  bool designing;
};

class AutoExtractionIdle : public AutoExtraction, public testing::WithParamInterface<Idle> {};

TEST_P(AutoExtractionIdle, WritesNothing) {
  storage_.AutoExtract().SetEnabled(GetParam().enabled);
  storage_.SetDesigning(GetParam().designing);
  // owAlways would rewrite every file, so any write that slipped through would show.
  storage_.AutoExtract().SetOverwrite(owAlways);
  storage_.Loaded();
  EXPECT_TRUE(log_.extract.empty());
  // missing.bin is not created, and the two former files keep their bytes.
  EXPECT_EQ(Entries(temp_.path()), Names({"other.bin", "same.bin"}));
  EXPECT_EQ(ReadAll(temp_ / "same.bin"), kSameSizeFormer);
  EXPECT_EQ(ReadAll(temp_ / "other.bin"), kOtherSizeFormer);
}

INSTANTIATE_TEST_SUITE_P(FileStorage, AutoExtractionIdle,
                         testing::Values(Idle{"Disabled", false, false},
                                         Idle{"Designing", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Policy {
  const char* name;
  TFileStorageOverwrite overwrite;
  // The stored names expected in OnExtract, which follows the order of kAutoFiles.
  Names extracted;  // in the order of the stored files
};

class OverwritePolicy : public AutoExtraction, public testing::WithParamInterface<Policy> {};

TEST_P(OverwritePolicy, ExtractsWhatThePolicyCallsFor) {
  storage_.AutoExtract().SetOverwrite(GetParam().overwrite);
  storage_.Loaded();
  const Names& extracted = GetParam().extracted;
  EXPECT_EQ(ExtractedNames(), extracted);
  for (const auto& [name, contents] : kAutoFiles) {
    // Files on the list must hold the stored bytes, the rest their former bytes. Every case lists
    // missing.bin, so the former picked for it is never compared.
    const bool rewritten = std::find(extracted.begin(), extracted.end(), name) != extracted.end();
    const std::string former = name == "same.bin" ? kSameSizeFormer : kOtherSizeFormer;
    EXPECT_EQ(ReadAll(temp_ / name), rewritten ? contents : former) << name;
  }
  EXPECT_EQ(Entries(temp_.path()), Names({"missing.bin", "other.bin", "same.bin"}));
}

// Under owIfSizeDifferent, same.bin (10 bytes, as stored) is skipped and other.bin (3 vs 10) is
// rewritten. owNever only fills in the missing file. owAlways rewrites all three.
INSTANTIATE_TEST_SUITE_P(
    FileStorage, OverwritePolicy,
    testing::Values(Policy{"IfSizeDifferent", owIfSizeDifferent, {"other.bin", "missing.bin"}},
                    Policy{"Never", owNever, {"missing.bin"}},
                    Policy{"Always", owAlways, {"same.bin", "other.bin", "missing.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An error while extracting an existing file under owIfSizeDifferent gets one more
// extraction; any other error, and running out of memory at once, ends the loop and
// leaves Loaded().
struct Retry {
  const char* name;
  TFileStorageOverwrite overwrite;
  // When false, other.bin is deleted first, so extracting it creates a new file.
  bool targetExists;  // "other.bin", of another size than stored
  // The number of OnExtract calls for other.bin that throw before one lets it through.
  int failures;       // of OnExtract for "other.bin" before it lets the file through
  int expectedCalls;  // of OnExtract for "other.bin"
  bool expectError;
  bool outOfMemory = false;  // the failures are std::bad_alloc, not the handler's own error
};

class GuardedRetry : public AutoExtraction, public testing::WithParamInterface<Retry> {};

TEST_P(GuardedRetry, OneMoreExtractionOnlyForAnExistingFile) {
  const Retry& r = GetParam();
  storage_.AutoExtract().SetOverwrite(r.overwrite);
  // Removing other.bin turns it into a file that does not yet exist, for which no retry is
  // expected.
  if (!r.targetExists) DeleteFileA((temp_ / "other.bin").c_str());
  int calls = 0;
  storage_.OnExtract = [&](TObject*, std::string fileName, int32_t, bool&) {
    // Only calls for other.bin count. With failures 1, the first call throws and the second
    // returns normally, so the extraction proceeds.
    if (fileName != temp_ / "other.bin" || ++calls > r.failures) return;
    if (r.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("handler failed");
  };
  // Picks which exception Loaded() is expected to pass on.
  if (r.expectError && r.outOfMemory) {
    EXPECT_THROW(storage_.Loaded(), std::bad_alloc);
  } else if (r.expectError) {
    EXPECT_THROW(storage_.Loaded(), std::runtime_error);
  } else {
    EXPECT_NO_THROW(storage_.Loaded());
  }
  // 2 means one retry took place. 1 means the first error was passed on at once.
  EXPECT_EQ(calls, r.expectedCalls);
  const std::string other = ReadAll(temp_ / "other.bin");
  if (r.expectError) {
    // When the file was deleted beforehand and never written, ReadAll's result is compared with
    // "<missing>".
    EXPECT_EQ(other, r.targetExists ? kOtherSizeFormer : "<missing>");
    // missing.bin comes after other.bin in the stored order, so its absence shows the loop stopped
    // at the error.
    EXPECT_FALSE(IsFile(temp_ / "missing.bin")) << "the loop went on after the error";
  } else {
    EXPECT_EQ(other, "abcdefghij");
    EXPECT_EQ(ReadAll(temp_ / "missing.bin"), "ABCDEFGHIJ");
  }
}

// One retry suffices when the first error is followed by success. An unending error fails the
// retry too, after 2 calls. A new file, owAlways and std::bad_alloc each give up after 1 call.
INSTANTIATE_TEST_SUITE_P(
    FileStorage, GuardedRetry,
    testing::Values(Retry{"FirstErrorRetried", owIfSizeDifferent, true, 1, 2, false},
                    Retry{"ErrorOfTheRetryEndsTheLoop", owIfSizeDifferent, true, INT_MAX, 2, true},
                    Retry{"MissingFileNotRetried", owIfSizeDifferent, false, 1, 1, true},
                    Retry{"AlwaysNotRetried", owAlways, true, 1, 1, true},
                    Retry{"OutOfMemoryNotRetried", owIfSizeDifferent, true, 1, 1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Removal on terminate

// Two files written to temp\outer\inner\ and temp\later\, then the component destroyed.
struct Removal {
  const char* name;
  bool enabled;
  bool removeOnTerminate;
  // keep.txt is written after the extraction, so the component did not write it.
  bool otherFileInFirstFolder;  // one that the component did not write
  bool expectDeleted;
  bool expectFirstFolderRemoved;
};

class RemovalOnTerminate : public testing::TestWithParam<Removal> {};

TEST_P(RemovalOnTerminate, DeletesWhatWasWrittenAndOnlyTheFirstEmptyFolder) {
  const Removal& r = GetParam();
  TempFolder temp;
  // The first path lies two folders deep and the later one, one folder deep. This separates
  // removing the innermost folder from removing its parents.
  const std::string first = temp / "outer\\inner\\a.bin", later = temp / "later\\b.bin";
  auto storage = StorageWith({{"a.bin", "aaa"}, {"b.bin", "bbb"}});
  storage->AutoExtract().SetEnabled(r.enabled);
  storage->AutoExtract().SetRemoveOnTerminate(r.removeOnTerminate);
  // Explicit paths are used, so extraction does not depend on Enabled; only removal is expected to
  // depend on it.
  ASSERT_TRUE(storage->ExtractFile(0, first));
  ASSERT_TRUE(storage->ExtractFile(1, later));
  if (r.otherFileInFirstFolder) WriteAll(temp / "outer\\inner\\keep.txt", "keep");
  // Paths are recorded whenever RemoveOnTerminate is set, even with Enabled off.
  EXPECT_EQ(Recorded(*storage), r.removeOnTerminate ? Names({first, later}) : Names());

  // Destroying the component is what triggers removal.
  storage.reset();
  EXPECT_EQ(IsFile(first), !r.expectDeleted);
  EXPECT_EQ(IsFile(later), !r.expectDeleted);
  // Only the first path's own folder is removed, and only if it became empty.
  EXPECT_EQ(IsFolder(temp / "outer\\inner"), !r.expectFirstFolderRemoved);
  if (r.otherFileInFirstFolder) {
    EXPECT_EQ(ReadAll(temp / "outer\\inner\\keep.txt"), "keep");
  }
  EXPECT_TRUE(IsFolder(temp / "outer")) << "a parent of the first folder is never removed";
  EXPECT_TRUE(IsFolder(temp / "later")) << "the folders of later paths stay";
}

// Files are deleted only when both Enabled and RemoveOnTerminate are set. Another file in the
// first folder stops only the folder's removal.
INSTANTIATE_TEST_SUITE_P(
    FileStorage, RemovalOnTerminate,
    testing::Values(Removal{"EmptyFirstFolderRemoved", true, true, false, true, true},
                    Removal{"FirstFolderWithOtherFileStays", true, true, true, true, false},
                    Removal{"RecordedButDisabled", false, true, false, false, false},
                    Removal{"EnabledButNotRecorded", true, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemovalOnTerminateTwice, PathWrittenTwiceIsRecordedTwiceAndRemovedOnce) {
  TempFolder temp;
  const std::string target = temp / "sub\\x.bin";
  auto storage = StorageWith({{"x.bin", "x"}});
  storage->AutoExtract().SetEnabled(true);
  storage->AutoExtract().SetRemoveOnTerminate(true);
  ASSERT_TRUE(storage->ExtractFile(0, target));
  // Writing the same path a second time appends a second entry rather than merging them.
  ASSERT_TRUE(storage->ExtractFile(0, target));
  EXPECT_EQ(Recorded(*storage), Names({target, target}));
  storage.reset();
  // Both entries name the same file. One deletion suffices, and sub, as the first folder and now
  // empty, goes too.
  EXPECT_FALSE(IsFile(target));
  EXPECT_FALSE(IsFolder(temp / "sub"));
}

// ---------------------------------------------------------------------------------
// Count and DataSize

TEST(CountAndDataSize, FollowTheStoredFiles) {
  const std::pair<StoredFiles, int32_t> cases[] = {
      {{}, 0}, {{{"a", Pattern(700, 2)}, {"b", ""}, {"c", "xyz"}}, 703}};
  for (const auto& [files, size] : cases) {
    auto storage = StorageWith(files);
    EXPECT_EQ(storage->Count(), static_cast<int32_t>(files.size()));
    // DataSize is the sum of the stored sizes, and the empty file adds nothing.
    EXPECT_EQ(storage->DataSize(), size);
  }
}

}  // namespace
