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
