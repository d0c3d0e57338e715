#include "Install.h"

#include <windows.h>

#include "CodePage.h"
#include "Errors.h"
#include "Folders.h"
#include "InstallLog.h"
#include "InstallRules.h"
#include "InstallTexts.h"
#include "TargetProbes.h"

namespace {

const char* Outcome(bool passed) {
  return passed ? "passed" : "failed";
}

TRunEnd Unusable(uint32_t systemError) {
  TRunEnd unusable{TRunEnd::TargetUnusable};
  unusable.SystemError = systemError;
  return unusable;
}

// The help files beside Path, joined for the log; a log that the command line put there
// is not the installation's help file.
std::string HelpFilesOf(const std::string& Path) {
  const std::string folder = ExtractFilePath(Path);
  std::string helpFiles;
  for (const std::string& name : HelpFilesBeside(Path)) {
    if (!InstallLog.Is(folder + name)) helpFiles += (helpFiles.empty() ? "" : ", ") + name;
  }
  return helpFiles;
}

}  // namespace

TRunEnd CheckTarget(const std::string& Path, TCheckedTarget& Checked) {
  InstallLog.Write({"Target: ", Path});
  // The folder's checks read it with calls that stop at the system's path limit.
  if (FromCodePage(Path).size() > kLongestTargetPath) return {TRunEnd::PathTooLong, Path};
  const bool nameAccepted = IsStelvaneExe(Path);
  InstallLog.Write({"Name check: ", Outcome(nameAccepted), " (STELVANE.EXE)"});
  if (!nameAccepted) return {TRunEnd::WrongName};

  int64_t size = 0;
  std::optional<TFileIdentity> measured;
  try {
    size = MeasureTarget(Path, measured);
  } catch (const EInOutError& error) {
    return Unusable(static_cast<uint32_t>(error.ErrorCode));
  }
  // The folder is held as the replacement holds it, so that a dry run and an install
  // agree on a target whose folder cannot be held, and on the file that a link leads to.
  TReplacementTarget located;
  const uint32_t error = LocateReplacement(Path, located);
  if (error && error != kTargetChanged) return Unusable(error);
  if (located.Link) {
    InstallLog.Write(
        {"Stelvane.exe is a link to ", located.File, ": that file is checked and replaced"});
    const bool linkedNameAccepted = IsStelvaneExe(located.File);
    InstallLog.Write(
        {"Name check of ", located.File, ": ", Outcome(linkedNameAccepted), " (STELVANE.EXE)"});
    if (!linkedNameAccepted) return {TRunEnd::WrongName};
  }
  // Another file than the one measured, or not to be found where it lies.
  if (error == kTargetChanged || measured != located.Identity) return {TRunEnd::TargetChanged};
  const std::string helpFiles = HelpFilesOf(Path);
  bool hasHelpFile = !helpFiles.empty();
  if (located.Link) {
    const std::string linkedHelpFiles = HelpFilesOf(located.File);
    InstallLog.Write({"Help files beside ", located.File, ": ",
                      linkedHelpFiles.empty() ? "none" : linkedHelpFiles});
    hasHelpFile = hasHelpFile && !linkedHelpFiles.empty();
  }
  const int failed = FailedChecks(size, hasHelpFile);
  InstallLog.Write({"Size: ", std::to_string(size), " bytes"});
  InstallLog.Write({"Help files: ", helpFiles.empty() ? "none" : helpFiles});
  InstallLog.Write({"Size check: ", Outcome(!(failed & kSizeOutsideWindow)), " (",
                    std::to_string(kSmallestAcceptedSize), " to ",
                    std::to_string(kLargestAcceptedSize), " bytes)"});
  InstallLog.Write(
      {"Help file check: ", Outcome(!(failed & kNoHelpFile)), " (*.chm beside the target)"});
  if (!failed) {
    Checked = {Path, located};
    return {TRunEnd::WouldReplace};
  }
  TRunEnd refused{TRunEnd::Refused};
  refused.ErrorCode = ErrorCodeBase() + failed;
  return refused;
}

TRunEnd ReplaceTarget(TFileStorage& Storage, const TCheckedTarget& Checked) {
  InstallLog.Write({"Replacing ", Checked.File.File, " with the carried Stelvane.exe"});
  bool waited = false;
  std::optional<uint32_t> readBack;
  TReplaceNotices notices;
  notices.Waiting = [&waited] {
    waited = true;
    InstallLog.Write({"Stelvane.exe is in use: waiting up to ",
                      std::to_string(kInUseWaitMilliseconds / 1000),
                      " seconds for the program that holds it"});
  };
  notices.LeftoverKept = [](const std::string& name, TLeftoverKept why, uint32_t error) {
    InstallLog.Write({LeftoverKeptLogLine(name, why, error)});
  };
  notices.OwnerNotKept = [] {
    InstallLog.Write(
        {"The owner of Stelvane.exe cannot be kept without the privilege to "
         "restore files: the new file's owner is the account that installs it"});
  };
  notices.ReadBack = [&readBack](std::optional<uint32_t> crc) { readBack = crc; };
  if (!Storage.ReplaceFile(0, Checked.Path, notices, Checked.File.Identity)) {
    const uint32_t error = Storage.LastError();
    if (error == kTargetChanged) return {TRunEnd::TargetChanged};
    TRunEnd failed{TRunEnd::ReplaceFailed};
    failed.SystemError = error;
    // The replacement never creates the target anew.
    if (error == ERROR_FILE_NOT_FOUND) {
      InstallLog.Write({waited ? "Stelvane.exe was removed while the replacement waited"
                               : "Stelvane.exe was removed after the checks",
                        ": nothing was created"});
    }
    return failed;
  }
  TRunEnd replaced{TRunEnd::Replaced};
  replaced.Crc = readBack;
  return replaced;
}
