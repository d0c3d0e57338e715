#include "Install.h"

#include <windows.h>

#include "Errors.h"
#include "FileReplace.h"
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

}  // namespace

TRunEnd CheckTarget(const std::string& Path) {
  InstallLog.Write({"Target: ", Path});
  const bool nameAccepted = IsStelvaneExe(Path);
  InstallLog.Write({"Name check: ", Outcome(nameAccepted), " (STELVANE.EXE)"});
  if (!nameAccepted) return {TRunEnd::WrongName};

  int64_t size = 0;
  try {
    size = MeasureTarget(Path);
  } catch (const EInOutError& error) {
    return Unusable(static_cast<uint32_t>(error.ErrorCode));
  }
  // The folder is opened as the replacement opens it, so that a dry run and an install
  // agree on a target whose folder cannot be held.
  if (const uint32_t error = ProbeReplacement(Path)) return Unusable(error);
  const std::string folder = ExtractFilePath(Path);
  std::string helpFiles;
  for (const std::string& name : HelpFilesBeside(Path)) {
    // A log that the command line put there is not the installation's help file.
    if (!InstallLog.Is(folder + name)) helpFiles += (helpFiles.empty() ? "" : ", ") + name;
  }
  const int failed = FailedChecks(size, !helpFiles.empty());
  InstallLog.Write({"Size: ", std::to_string(size), " bytes"});
  InstallLog.Write({"Help files: ", helpFiles.empty() ? "none" : helpFiles});
  InstallLog.Write({"Size check: ", Outcome(!(failed & kSizeOutsideWindow)), " (",
                    std::to_string(kSmallestAcceptedSize), " to ",
                    std::to_string(kLargestAcceptedSize), " bytes)"});
  InstallLog.Write(
      {"Help file check: ", Outcome(!(failed & kNoHelpFile)), " (*.chm beside the target)"});
  if (!failed) return {TRunEnd::WouldReplace};
  TRunEnd refused{TRunEnd::Refused};
  refused.ErrorCode = ErrorCodeBase() + failed;
  return refused;
}

TRunEnd ReplaceTarget(TFileStorage& Storage, const std::string& Folder) {
  const std::string path = Folder + "Stelvane.exe";
  InstallLog.Write({"Replacing ", path, " with the carried Stelvane.exe"});
  bool waited = false;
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
  if (!Storage.ReplaceFile(0, path, notices)) {
    TRunEnd failed{TRunEnd::ReplaceFailed};
    failed.SystemError = Storage.LastError();
    // The replacement never creates the target anew.
    if (failed.SystemError == ERROR_FILE_NOT_FOUND) {
      InstallLog.Write({waited ? "Stelvane.exe was removed while the replacement waited"
                               : "Stelvane.exe was removed after the checks",
                        ": nothing was created"});
    }
    return failed;
  }
  TRunEnd replaced{TRunEnd::Replaced};
  replaced.Crc = FileCrc32(path);
  return replaced;
}
