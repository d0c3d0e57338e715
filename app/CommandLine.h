// The command line of ServicePack.exe, for administrators who deploy it to many
// machines. Without switches the updater shows its window as ever.
//
//   /log=FILE                       the window, and the log appended to FILE
//   /quiet /target=PATH [/log=FILE] install without a window or box; the exit code tells
//   /check /target=PATH [/log=FILE] the same checks, nothing written but the log
//   /? or /help                     the usage and the exit codes in a box; alone only
//
// Switches begin with '/' or '-' and ignore letter case; a value follows '='. Arguments
// are split as Windows programs split them, so a quoted value may hold spaces. No box
// appears with /quiet or /check, whatever happens.
#pragma once

#include <string>
#include <vector>

enum class TRunMode { Window, Quiet, Check, Help };

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  bool Silent = false;  // /quiet or /check: no window and no box
  std::string Target;   // /target: the installed Stelvane.exe
  std::string LogFile;  // /log: empty without a log
  std::string Error;    // why the command line is not understood; empty when it is
};

// What the updater ends with, one meaning a code; the README's table mirrors these, and
// ExitCodeOf (InstallOutcome.h) gives the code of an install's outcome. Deployment tools
// read 1618 as "try again later"; the codes that they read as a restart (1641, 3010) are
// never given.
enum TExitCode : int {
  ecDone = 0,            // installed or installed already; the window closed; the usage shown
  ecWouldReplace = 1,    // /check: every check passes and an install would replace the target
  ecCommandLine = 2,     // the command line is not understood, the log cannot be the log, or
                         // nobody can see the window that the command line asks for
  ecTargetUnusable = 3,  // the target cannot be opened or measured
  ecRefused = 4,         // the checks refuse the target (its name, size or help file)
  ecReplaceFailed = 5,   // the replacement failed; the target is unchanged
  ecDamaged = 6,         // the updater's form resource fails its check or carries no file
  ecCouldNotRun = 7,     // the updater could not do its work: no window could be made,
                         // memory ran out, or it ended abnormally
  ecBusy = 1618          // another copy is installing; nothing was done
};

// The arguments of a Windows command line, the program's name first: white space
// separates them outside double quotes; 2n backslashes before a quote give n and the
// quote opens or closes quoting, 2n+1 give n and a literal quote; "" inside quotes is a
// literal quote. The program splits the wide command line, in which no character of a
// path can pass for a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// The switches of Arguments (without the program's name).
TCommandLine ParseCommandLine(const std::vector<std::string>& Arguments);

// The usage and the exit codes, as the /? box shows them.
std::string UsageText();
