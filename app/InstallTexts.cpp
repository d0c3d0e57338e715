#include "InstallTexts.h"

#include "HexDigits.h"
#include "SysErrorMessage.h"

std::string RefusalText(int32_t ErrorCode) {
  return "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #" +
         std::to_string(ErrorCode);
}

std::string ReplacementFailureText(uint32_t SystemError) {
  return "Stelvane.exe could not be replaced.\r" + SysErrorMessage(SystemError) +
         "\rNothing was changed. Close Stelvane and any program that uses it, then press "
         "Install again.";
}

namespace {

constexpr const char* kUncarriedPath =
    "The folder's name holds characters that this Windows cannot pass to the service pack";
constexpr const char* kUncarriedPathAdvice =
    "Install the service pack on Windows 10 version 1903 or later, or rename the folder.";

}  // namespace

std::string UncarriedPathText(const std::string& Path) {
  return std::string(kUncarriedPath) + ":\r" + Path + "\r" + kUncarriedPathAdvice;
}

std::string UncarriedPathLogLine(const std::string& Path) {
  return std::string(kUncarriedPath) + ": " + Path + ". " + kUncarriedPathAdvice;
}

std::string OutcomeLogLine(const TInstallOutcome& Outcome) {
  // In the order of TKind; the details of a kind follow its text.
  static const char* const kLines[] = {
      "Refused: the file is not STELVANE.EXE",
      "Refused with error code ",
      "The target cannot be opened or measured: ",
      "The target holds the carried Stelvane.exe already: nothing to write",
      "Every check passed: an install would replace the target",
      "Replaced: CRC-32 of the file on disk ",
      "The replacement failed: ",
      "Another copy of the Service Pack is installing: nothing was done",
      "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again"};
  static_assert(sizeof kLines / sizeof kLines[0] == TInstallOutcome::Damaged + 1);
  const std::string line = kLines[Outcome.Kind];
  switch (Outcome.Kind) {
    case TInstallOutcome::Refused:
      return line + std::to_string(Outcome.ErrorCode);
    case TInstallOutcome::TargetUnusable:
    case TInstallOutcome::ReplaceFailed:
      return line + SysErrorMessage(Outcome.SystemError);
    case TInstallOutcome::Replaced:
      return Outcome.Crc ? line + HexDigits(*Outcome.Crc, 8)
                         : "Replaced, but the file cannot be read back";
    default:
      return line;
  }
}

std::string LeftoverKeptLogLine(const std::string& Name, TLeftoverKept Why, uint32_t Error) {
  // In the order of TLeftoverKept.
  static const char* const kWhy[] = {"it is a folder",
                                     "it is a link to another file",
                                     "the file has other names too",
                                     "another program holds it open",
                                     "it is not a leftover of this service pack (other bytes)",
                                     "it cannot be opened, read or removed: "};
  static_assert(sizeof kWhy / sizeof kWhy[0] == static_cast<size_t>(TLeftoverKept::Unreadable) + 1);
  const std::string line = "Kept " + Name + " beside the target: " + kWhy[static_cast<int>(Why)];
  return Why == TLeftoverKept::Unreadable ? line + SysErrorMessage(Error) : line;
}
