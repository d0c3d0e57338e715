#include "Install.h"

#include <windows.h>

#include <algorithm>

#include "Errors.h"
#include "FileReplace.h"
#include "Folders.h"
#include "InstallLog.h"
#include "InstallRules.h"
#include "TargetProbes.h"

namespace {

const char* Outcome(bool passed) {
  return passed ? "passed" : "failed";
}

}  // namespace

TInstallOutcome CheckTarget(const std::string& Path) {
  InstallLog.Write({"Target: ", Path});
  const bool nameAccepted = IsStelvaneExe(Path);
  InstallLog.Write({"Name check: ", Outcome(nameAccepted), " (STELVANE.EXE)"});
  if (!nameAccepted) return {TInstallOutcome::WrongName};

  int64_t size = 0;
  try {
    size = MeasureTarget(Path);
  } catch (const EInOutError& error) {
    TInstallOutcome unusable{TInstallOutcome::TargetUnusable};
    unusable.SystemError = static_cast<uint32_t>(error.ErrorCode);
    return unusable;
  }
  const std::string folder = ExtractFilePath(Path);
  std::string helpFiles;
  const std::string listed = ListFolder(folder, "*.chm", false);
  for (size_t start = 0; start < listed.size();) {
    const size_t end = std::min(listed.find("\r\n", start), listed.size());
    const std::string name = listed.substr(start, end - start);
    // A log that the command line put there is not the installation's help file.
    if (!InstallLog.Is(folder + name)) helpFiles += (helpFiles.empty() ? "" : ", ") + name;
    start = end + 2;
  }
  const int failed = FailedChecks(size, !helpFiles.empty());
  InstallLog.Write({"Size: ", std::to_string(size), " bytes"});
  InstallLog.Write({"Help files: ", helpFiles.empty() ? "none" : helpFiles});
  InstallLog.Write({"Size check: ", Outcome(!(failed & kSizeOutsideWindow)), " (",
                    std::to_string(kSmallestAcceptedSize), " to ",
                    std::to_string(kLargestAcceptedSize), " bytes)"});
  InstallLog.Write(
      {"Help file check: ", Outcome(!(failed & kNoHelpFile)), " (*.chm beside the target)"});
  if (!failed) return {TInstallOutcome::WouldReplace};
  TInstallOutcome refused{TInstallOutcome::Refused};
  refused.ErrorCode = ErrorCodeBase() + failed;
  return refused;
}

TInstallOutcome ReplaceTarget(TFileStorage& Storage, const std::string& Folder) {
  const std::string path = Folder + "Stelvane.exe";
  InstallLog.Write({"Replacing ", path, " with the carried Stelvane.exe"});
  bool waited = false;
  const auto waiting = [&waited] {
    waited = true;
    InstallLog.Write({"Stelvane.exe is in use: waiting up to ",
                      std::to_string(kInUseWaitMilliseconds / 1000),
                      " seconds for the program that holds it"});
  };
  if (!Storage.ReplaceFile(0, path, waiting)) {
    TInstallOutcome failed{TInstallOutcome::ReplaceFailed};
    failed.SystemError = Storage.LastError();
    // The replacement never creates the target anew.
    if (failed.SystemError == ERROR_FILE_NOT_FOUND) {
      InstallLog.Write({waited ? "Stelvane.exe was removed while the replacement waited"
                               : "Stelvane.exe was removed after the checks",
                        ": nothing was created"});
    }
    return failed;
  }
  TInstallOutcome replaced{TInstallOutcome::Replaced};
  replaced.Crc = FileCrc32(path);
  return replaced;
}
