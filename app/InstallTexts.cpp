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

std::string OutcomeLogLine(const TInstallOutcome& Outcome) {
  switch (Outcome.Kind) {
    case TInstallOutcome::WrongName:
      return "Refused: the file is not STELVANE.EXE";
    case TInstallOutcome::Refused:
      return "Refused with error code " + std::to_string(Outcome.ErrorCode);
    case TInstallOutcome::TargetUnusable:
      return "The target cannot be opened or measured: " + SysErrorMessage(Outcome.SystemError);
    case TInstallOutcome::AlreadyInstalled:
      return "The target holds the carried Stelvane.exe already: nothing to write";
    case TInstallOutcome::WouldReplace:
      return "Every check passed: an install would replace the target";
    case TInstallOutcome::Replaced:
      return Outcome.Crc ? "Replaced: CRC-32 of the file on disk " + HexDigits(*Outcome.Crc, 8)
                         : "Replaced, but the file cannot be read back";
    case TInstallOutcome::ReplaceFailed:
      return "The replacement failed: " + SysErrorMessage(Outcome.SystemError);
    case TInstallOutcome::Busy:
      return "Another copy of the Service Pack is installing: nothing was done";
    case TInstallOutcome::Damaged:
      return "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again";
  }
  return "";
}
