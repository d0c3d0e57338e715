// The Install command's decisions and texts, and the checks that need no window: the
// name check, the window of accepted sizes, the help-file rule, the refusal's error code
// and the texts of the command's error boxes; the help-file listing and the
// machine-dependent base of the error code. Also the steps that the window and the
// unattended install share: the checks of a chosen file and the replacement, each
// written to the log and each giving its outcome, and the lock that lets one install run
// at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "FileStorage.h"
#include "InstallOutcome.h"
#include "SysUtils.h"

// The accepted sizes of the chosen Stelvane.exe, both ends included.
constexpr int64_t kSmallestAcceptedSize = 2250000;
constexpr int64_t kLargestAcceptedSize = 2400000;

constexpr const char* kWrongNameText = "Please select the file STELVANE.EXE";
constexpr const char* kAnotherCopyText =
    "Another copy of the Service Pack is installing. Wait until it has finished, then press "
    "Install again.";

// Whether the file-name part of Path (after its last backslash or colon) is
// "STELVANE.EXE" once the letters a to z, and only they, are upper-cased.
bool IsStelvaneExe(const std::string& Path);

// The checks that a measured Stelvane.exe fails, added up as its refusal's error code
// counts them: kNoHelpFile without a help file beside it, kSizeOutsideWindow for a size
// outside the accepted window. 0 means that it is accepted and the install goes on.
constexpr int kNoHelpFile = 1;
constexpr int kSizeOutsideWindow = 2;
int FailedChecks(int64_t Size, bool HasHelpFile);

// The refusal's text for an error code: the sentence, a carriage return, the code.
std::string RefusalText(int32_t ErrorCode);

// The text of the box for a replacement of Stelvane.exe that failed with the system
// error code SystemError: what failed, the system's text for why, and what to do.
std::string ReplacementFailureText(uint32_t SystemError);

// The names in Folder that match Pattern, joined by CR LF; empty when Folder is empty
// or nothing matches. Without DirectoriesOnly every file counts, hidden and system ones
// included, and no folder; with it only folders that are neither hidden nor system.
std::string ListFolder(std::string Folder, const std::string& Pattern, bool DirectoriesOnly);

// 1000 + 10 * k, k from 0 to 255, computed from the volume serial number of C:\, the
// computer name and the system's version word in wrapping 32-bit arithmetic.
int32_t ErrorCodeBaseOf(uint32_t VolumeSerial, const std::string& ComputerName,
                        uint32_t VersionWord);

// ErrorCodeBaseOf for this machine.
int32_t ErrorCodeBase();

// The size of the file at Path, measured as the run-time's typed file does: opened for
// reading and writing, sharing both. Raises EInOutError with the system's text when it
// cannot be opened or measured.
int64_t MeasureTarget(const std::string& Path);

// The full path of the file that Target names, as the checks and the log take it: a
// relative name, "C:name", forward slashes and trailing dots or blanks resolved as
// Windows resolves them (GetFullPathNameA), and short 8.3 names made long where the
// file exists. Target as given when it cannot be resolved.
std::string FullTargetPath(const std::string& Target);

// The Install command's checks on Path, in its order: the name, then the measured size
// and the help files beside it (the log is never one of them); each goes to the log.
// Gives WrongName, TargetUnusable, Refused or, when every check passes, WouldReplace.
TInstallOutcome CheckTarget(const std::string& Path);

// Whether the file at Path holds exactly the carried Stelvane.exe (stored file 0 of
// Storage); false also when it cannot be read.
bool HoldsCarriedFile(const TFileStorage& Storage, const std::string& Path);

// Writes the carried Stelvane.exe (stored file 0 of Storage) over the existing
// Stelvane.exe in Folder, and only over it, noting the start in the log. Gives Replaced
// with the CRC-32 of the file read back from disk, or ReplaceFailed with the system's
// reason.
TInstallOutcome ReplaceTarget(TFileStorage& Storage, const std::string& Folder);

// The named mutex that every install holds while it checks and replaces the target, so
// that one install runs at a time on a machine; a script can wait for it by its name.
constexpr const char* kInstallMutexName = "Global\\StelvaneServicePack3";

class TInstallLock {
 public:
  // Takes the mutex when no other install holds it; never waits.
  TInstallLock();
  ~TInstallLock();
  TInstallLock(const TInstallLock&) = delete;
  TInstallLock& operator=(const TInstallLock&) = delete;
  bool Held() const { return FHeld; }

 private:
  TOwnedHandle FMutex;
  bool FHeld = false;
};

// Gives what Work gives while this install holds the lock, or Busy when another holds
// it. Nothing that waits for a person may run inside Work.
template <class Work>
TInstallOutcome WithInstallLock(Work work) {
  const TInstallLock lock;
  if (!lock.Held()) return {TInstallOutcome::Busy};
  return work();
}
