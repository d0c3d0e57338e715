/*
 * Answers every question about how a run ends by looking up End.Kind in one table. Each row gives
 * the exit code, the log line and the box. LogLineOf and BoxTextOf start from that row and add the
 * details that the kind carries: ErrorCode, SystemError, Crc or Detail. Some kinds take their
 * whole text from an InstallTexts function. The table's order must match TRunEnd::TKind, because
 * every lookup indexes kRows by the kind's value.
 */
#include "RunEnd.h"

#include "CommandLine.h"
#include "HexDigits.h"
#include "InstallTexts.h"
#include "KindTable.h"
#include "SysErrorMessage.h"

namespace {

struct TRow {
  TRunEnd::TKind Kind;
  int ExitCode;
  // An empty string is not the same as null. LogLineOf goes on to its switch for "", where another
  // function builds the whole line, but returns no line for null.
  const char* LogLine;  // null for none; an end's detail follows where it ends in ": "
  TEndBox Box;
};

// Every way a run ends, a row for each kind in the order of TRunEnd::TKind. A new kind
// gets its row at its place; the static_assert below fails until it has.
constexpr TRow kRows[] = {
    {TRunEnd::WrongName, 4, "Refused: the file is not STELVANE.EXE", TEndBox::Error},
    {TRunEnd::Refused, 4, "Refused with error code ", TEndBox::Error},
    {TRunEnd::TargetUnusable, 3,
     "The target cannot be opened or measured: ", TEndBox::DefaultError},
    {TRunEnd::AlreadyInstalled, 0,
     "The target holds the carried Stelvane.exe already: nothing to write", TEndBox::None},
    {TRunEnd::WouldReplace, 1, "Every check passed: an install would replace the target",
     TEndBox::None},
    {TRunEnd::Replaced, 0, "Replaced: CRC-32 of the file on disk ", TEndBox::Information},
    {TRunEnd::ReplaceFailed, 5, "The replacement failed: ", TEndBox::Error},
    {TRunEnd::TargetChanged, 5, "Stelvane.exe changed after the checks: nothing was written",
     TEndBox::Error},
    {TRunEnd::Busy, 1618, "Another copy of the Service Pack is installing: nothing was done",
     TEndBox::Error},
    {TRunEnd::LockUnusable, 7, "", TEndBox::Error},    // LockUnusableLogLine
    {TRunEnd::PathNotCarried, 2, "", TEndBox::Error},  // UncarriedPathLogLine
    {TRunEnd::PathTooLong, 2, "", TEndBox::Error},     // TooLongPathLogLine
    {TRunEnd::Damaged, 6, "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again",
     TEndBox::Application},
    {TRunEnd::WindowClosed, 0, nullptr, TEndBox::None},
    {TRunEnd::UsageShown, 0, nullptr, TEndBox::Usage},
    {TRunEnd::NotUnderstood, 2, "The command line is not understood: ", TEndBox::Application},
    {TRunEnd::LogRefused, 2, nullptr, TEndBox::Application},  // there is no log
    {TRunEnd::NobodyCanSee, 2,
     "Nobody can see a window here (a service or session 0): run ServicePack.exe with /quiet or "
     "/check",
     TEndBox::None},
    {TRunEnd::CouldNotRun, 7, "The service pack could not do its work", TEndBox::DefaultError},
};
// Checks that each row names its own index and that the table ends at CouldNotRun. A new kind
// placed after CouldNotRun would escape this check.
static_assert(EachRowInItsPlace(kRows, TRunEnd::CouldNotRun),
              "kRows: one row for each TRunEnd::TKind, in its order");

}  // namespace

int ExitCodeOf(const TRunEnd& End) {
  return kRows[End.Kind].ExitCode;
}

std::string LogLineOf(const TRunEnd& End) {
  const char* const line = kRows[End.Kind].LogLine;
  // WindowClosed, UsageShown and LogRefused have null lines and so write nothing to the log.
  if (!line) return "";
  switch (End.Kind) {
    case TRunEnd::Refused:
      return line + std::to_string(End.ErrorCode);
    case TRunEnd::TargetUnusable:
    case TRunEnd::ReplaceFailed:
      return line + SysErrorMessage(End.SystemError);
    case TRunEnd::Replaced:
      // Without a Crc the read-back failed, and a fixed text replaces the row's line instead of a
      // line with no digits.
      return End.Crc ? line + HexDigits(*End.Crc, 8) : "Replaced, but the file cannot be read back";
    case TRunEnd::PathNotCarried:
      return UncarriedPathLogLine(End.Detail);
    case TRunEnd::PathTooLong:
      return TooLongPathLogLine(End.Detail);
    case TRunEnd::LockUnusable:
      return LockUnusableLogLine(End.SystemError);
    case TRunEnd::Damaged:
      // For example, Detail "no Stelvane.exe" gives "... Service Pack 3 again (no Stelvane.exe)".
      return End.Detail.empty() ? line : line + (" (" + End.Detail + ")");
    case TRunEnd::NotUnderstood:
      return line + End.Detail;
    case TRunEnd::CouldNotRun:
      // The row's line has no trailing separator, so ": " is added only when there is a Detail.
      return End.Detail.empty() ? line : line + (": " + End.Detail);
    // TargetChanged, Busy and the other fixed rows reach this case and return the row's text
    // unchanged.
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
    case TRunEnd::TargetChanged:
      return kTargetChangedText;
    case TRunEnd::Busy:
      return kAnotherCopyText;
    case TRunEnd::LockUnusable:
      return LockUnusableText(End.SystemError);
    case TRunEnd::PathNotCarried:
      return UncarriedPathText(End.Detail);
    case TRunEnd::PathTooLong:
      return TooLongPathText(End.Detail);
    case TRunEnd::Damaged:
      return kDamagedText;
    case TRunEnd::UsageShown:
      return UsageText();
    case TRunEnd::NotUnderstood:
      // The box repeats the log's line, which names what was not understood, then a blank line,
      // then the usage.
      return LogLineOf(End) + "\r\r" + UsageText();
    case TRunEnd::LogRefused:
      // Detail holds the reason that TInstallLog::Open gave for refusing the file. There is no
      // log, so the box is the only place it shows.
      return End.Detail;
    case TRunEnd::CouldNotRun:
      // Without a Detail the box falls back on the row's generic sentence, which is not null for
      // this kind.
      return End.Detail.empty() ? kRows[End.Kind].LogLine : End.Detail;
    case TRunEnd::AlreadyInstalled:
    case TRunEnd::WouldReplace:
    case TRunEnd::WindowClosed:
    case TRunEnd::NobodyCanSee:
      // These kinds have TEndBox::None or no text of their own, so they fall through to the empty
      // string.
      break;
  }
  return "";
}
