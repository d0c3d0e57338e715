// How a run of ServicePack.exe ends, as one value: what an install, or a dry run of one,
// came to, or one of the program's own ends. One table (RunEnd.cpp) gives each end its
// exit code, its line in the log and its box, a cell left empty where a channel says
// nothing:
// - a run without a window, and every end of the program's own, exits with the end's
//   code; the window ends with 0 after whatever its installs came to;
// - the window shows the box of each install's end, the program that of its own ends
//   where somebody can see it (Unit1's ShowEndBox);
// - the log gets the end's line.
// The README's table of exit codes mirrors the codes. No Windows call: also built
// natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct TRunEnd {
  // Each kind has its row in RunEnd.cpp's table, at the kind's place, and the build fails
  // until it has. CouldNotRun stays the last: the table's check counts to it.
  enum TKind {
    // What an install, or a dry run of one, came to.
    WrongName,         // the file's name is not STELVANE.EXE
    Refused,           // ErrorCode: the size is outside the window, no help file, or both
    TargetUnusable,    // SystemError: the target or its folder cannot be opened or measured
    AlreadyInstalled,  // the target holds the carried Stelvane.exe already
    WouldReplace,      // every check passes: an install replaces the target
    Replaced,          // Crc: of the file read back from disk, when it could be read
    ReplaceFailed,     // SystemError: why; the target is as it was
    TargetChanged,     // the name no longer leads to the file checked: nothing was written
    Busy,              // another copy holds the install lock; nothing was done
    LockUnusable,      // SystemError: the install lock's name is held by another account,
                       // whose access list shuts this one out; nothing was done
    PathNotCarried,    // Detail: a path, from the dialog or the command line, that this
                       // Windows could not pass whole ('?' for each character lost)
    PathTooLong,       // Detail: a target's path longer than kLongestTargetPath
    // The program's own ends.
    Damaged,        // Detail: why the form resource cannot be trusted (its check value, or
                    // no Stelvane.exe in it)
    WindowClosed,   // the window was closed
    UsageShown,     // /? or /help
    NotUnderstood,  // Detail: what of the command line is not understood
    LogRefused,     // Detail: why FILE of /log cannot be the log
    NobodyCanSee,   // the command line asks for the window where nobody can see it
    CouldNotRun     // Detail: what failed: memory, the window, or an abnormal end
  };
  // An end of Kind; the details that a kind has are set after, or given as its Detail.
  TRunEnd(TKind kind, std::string detail = "")  // NOLINT(google-explicit-constructor)
      : Kind(kind), Detail(std::move(detail)) {}

  TKind Kind;
  int32_t ErrorCode = 0;
  uint32_t SystemError = 0;
  std::optional<uint32_t> Crc;
  std::string Detail;
};

// The boxes in which an end can show.
enum class TEndBox {
  None,
  Information,   // "Stelvane 4 SP3", the information icon: ShowInfoMessage
  Error,         // "Error", the error icon: ShowErrorMessage
  DefaultError,  // the application's default error box: the platform's errors
  Application,   // the application's title and the error icon, on top: the program's own
  Usage          // the same with the information icon
};

// The code with which a run that ended so exits.
int ExitCodeOf(const TRunEnd& End);
// The log's line for End: what came of the run and why; empty for none.
std::string LogLineOf(const TRunEnd& End);
// The log's last line of every run: "Exit code " and the code.
std::string ExitCodeLogLine(int ExitCode);
// The box that shows End, and its text.
TEndBox BoxOf(const TRunEnd& End);
std::string BoxTextOf(const TRunEnd& End);
