#include "RunEnd.h"

#include "CommandLine.h"
#include "HexDigits.h"
#include "InstallTexts.h"
#include "SysErrorMessage.h"

namespace {

struct TRow {
  int ExitCode;
  const char* LogLine;  // null for none; an end's detail follows where it ends in ": "
  TEndBox Box;
};

// Every way a run ends, in the order of TRunEnd::TKind.
constexpr TRow kRows[] = {
    {4, "Refused: the file is not STELVANE.EXE", TEndBox::Error},
    {4, "Refused with error code ", TEndBox::Error},
    {3, "The target cannot be opened or measured: ", TEndBox::DefaultError},
    {0, "The target holds the carried Stelvane.exe already: nothing to write", TEndBox::None},
    {1, "Every check passed: an install would replace the target", TEndBox::None},
    {0, "Replaced: CRC-32 of the file on disk ", TEndBox::Information},
    {5, "The replacement failed: ", TEndBox::Error},
    {1618, "Another copy of the Service Pack is installing: nothing was done", TEndBox::Error},
    {7, "", TEndBox::Error},  // LockUnusable: LockUnusableLogLine
    {2, "", TEndBox::Error},  // PathNotCarried: UncarriedPathLogLine
    {6, "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again",
     TEndBox::Application},
    {0, nullptr, TEndBox::None},   // WindowClosed
    {0, nullptr, TEndBox::Usage},  // UsageShown
    {2, "The command line is not understood: ", TEndBox::Application},
    {2, nullptr, TEndBox::Application},  // LogRefused: there is no log
    {2,
     "Nobody can see a window here (a service or session 0): run ServicePack.exe with /quiet or "
     "/check",
     TEndBox::None},
    {7, "The service pack could not do its work", TEndBox::DefaultError},
};
static_assert(sizeof kRows / sizeof kRows[0] == TRunEnd::CouldNotRun + 1);

}  // namespace

int ExitCodeOf(const TRunEnd& End) {
  return kRows[End.Kind].ExitCode;
}

std::string LogLineOf(const TRunEnd& End) {
  const char* const line = kRows[End.Kind].LogLine;
  if (!line) return "";
  switch (End.Kind) {
    case TRunEnd::Refused:
      return line + std::to_string(End.ErrorCode);
    case TRunEnd::TargetUnusable:
    case TRunEnd::ReplaceFailed:
      return line + SysErrorMessage(End.SystemError);
    case TRunEnd::Replaced:
      return End.Crc ? line + HexDigits(*End.Crc, 8) : "Replaced, but the file cannot be read back";
    case TRunEnd::PathNotCarried:
      return UncarriedPathLogLine(End.Detail);
    case TRunEnd::LockUnusable:
      return LockUnusableLogLine(End.SystemError);
    case TRunEnd::Damaged:
      return End.Detail.empty() ? line : line + (" (" + End.Detail + ")");
    case TRunEnd::NotUnderstood:
      return line + End.Detail;
    case TRunEnd::CouldNotRun:
      return End.Detail.empty() ? line : line + (": " + End.Detail);
    default:
      return line;
  }
}

std::string ExitCodeLogLine(int ExitCode) {
  return "Exit code " + std::to_string(ExitCode);
}

TEndBox BoxOf(const TRunEnd& End) {
  return kRows[End.Kind].Box;
}

std::string BoxTextOf(const TRunEnd& End) {
  switch (End.Kind) {
    case TRunEnd::WrongName:
      return kWrongNameText;
    case TRunEnd::Refused:
      return RefusalText(End.ErrorCode);
    case TRunEnd::TargetUnusable:
      return SysErrorMessage(End.SystemError);
    case TRunEnd::Replaced:
      return kSuccessText;
    case TRunEnd::ReplaceFailed:
      return ReplacementFailureText(End.SystemError);
    case TRunEnd::Busy:
      return kAnotherCopyText;
    case TRunEnd::LockUnusable:
      return LockUnusableText(End.SystemError);
    case TRunEnd::PathNotCarried:
      return UncarriedPathText(End.Detail);
    case TRunEnd::Damaged:
      return kDamagedText;
    case TRunEnd::UsageShown:
      return UsageText();
    case TRunEnd::NotUnderstood:
      return LogLineOf(End) + "\r\r" + UsageText();
    case TRunEnd::LogRefused:
      return End.Detail;
    case TRunEnd::CouldNotRun:
      return End.Detail.empty() ? kRows[End.Kind].LogLine : End.Detail;
    case TRunEnd::AlreadyInstalled:
    case TRunEnd::WouldReplace:
    case TRunEnd::WindowClosed:
    case TRunEnd::NobodyCanSee:
      break;
  }
  return "";
}
