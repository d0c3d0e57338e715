/*
 * Splits a Windows command line into arguments and reads ServicePack.exe's switches from them.
 * Split serves both the narrow and the wide overload. It takes the program's name by its own rule,
 * then each argument by the backslash and quote rules. ParseCommandLine matches each argument
 * against a table of switches and records which were seen and their values, keeping only the first
 * error. It then checks which switches go together to choose the mode.
 */
#include "CommandLine.h"

#include <algorithm>
#include <iterator>

#include "LetterCase.h"

namespace {

template <class Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}

template <class String>
std::vector<String> Split(const String& commandLine) {
  using Char = typename String::value_type;
  const Char quote = Char('"'), backslash = Char('\\');
  std::vector<String> arguments;
  size_t i = 0;
  const size_t n = commandLine.size();
  // The program's name ends at the next quote when it begins with one, else at white
  // space; backslashes are plain characters in it.
  String name;
  // With no closing quote the name runs to the end of the line: for "C:\a b without a closing
  // quote, end is npos, so name is C:\a b and i becomes n.
  if (i < n && commandLine[i] == quote) {
    const size_t end = commandLine.find(quote, 1);
    name = commandLine.substr(1, end == String::npos ? String::npos : end - 1);
    i = end == String::npos ? n : end + 1;
  } else {
    while (i < n && !IsBlank(commandLine[i])) name += commandLine[i++];
  }
  arguments.push_back(name);

  for (;;) {
    while (i < n && IsBlank(commandLine[i])) ++i;
    // Blanks at the end give no empty argument, but a quoted pair "" does, since the inner loop
    // enters on its first quote and closes quoting on the second.
    if (i == n) return arguments;
    String argument;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(commandLine[i]))) {
      // For a\\\"b the run of three backslashes meets a quote: one backslash is kept and the odd
      // one makes the quote literal, giving a\"b. In a\\b no quote follows, so both are kept.
      size_t backslashes = 0;
      while (i < n && commandLine[i] == backslash) ++backslashes, ++i;
      if (i < n && commandLine[i] == quote) {
        argument.append(backslashes / 2, backslash);
        if (backslashes % 2 == 1) {
          argument += quote;
        } else if (quoted && i + 1 < n && commandLine[i + 1] == quote) {
          argument += quote;
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, backslash);
        // A blank outside quotes is not consumed here; the outer loop skips it before the next
        // argument.
        if (i < n && (quoted || !IsBlank(commandLine[i]))) argument += commandLine[i++];
      }
    }
    arguments.push_back(argument);
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  return Split(commandLine);
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
  return Split(commandLine);
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Arguments) {
  TCommandLine command;
  // Only the first failure is kept, so Error names the first argument that went wrong.
  const auto fail = [&command](const std::string& argument, const char* why) {
    if (command.Error.empty()) command.Error = argument + ": " + why;
  };
  bool quiet = false, check = false, help = false, target = false, log = false;
  std::string helpArgument;
  // /? and /help share one Seen flag, so giving both is reported as given twice.
  const struct {
    const char* Name;
    bool* Seen;
    std::string* Value;  // null for a switch without a value
  } switches[] = {{"quiet", &quiet, nullptr},
                  {"check", &check, nullptr},
                  {"?", &help, nullptr},
                  {"help", &help, nullptr},
                  {"target", &target, &command.Target},
                  {"log", &log, &command.LogFile}};
  for (const std::string& argument : Arguments) {
    const size_t equals = argument.find('=');
    // Only the part before = is lowered for matching; the value keeps its case, so -LOG=X matches
    // log with the value X.
    const std::string name = LowerCaseLetters(argument.substr(0, equals));
    const bool prefixed = !name.empty() && (name[0] == '/' || name[0] == '-');
    const auto known = std::find_if(std::begin(switches), std::end(switches), [&](const auto& s) {
      return prefixed && name.compare(1, std::string::npos, s.Name) == 0;
    });
    if (known == std::end(switches)) {
      fail(argument, "not a switch of ServicePack.exe");
      continue;
    }
    // A repeated switch is reported, yet its value still replaces the earlier one.
    if (*known->Seen) fail(argument, "given twice");
    *known->Seen = true;
    if (known->Seen == &help) helpArgument = argument;
    if (!known->Value) {
      if (equals != std::string::npos) fail(argument, "takes no value");
    } else if (equals == std::string::npos || equals + 1 == argument.size()) {
      fail(argument, "needs a value after =");
    } else {
      *known->Value = argument.substr(equals + 1);
    }
  }

  // Silent is set even when the switches conflict, so no box shows for a failed /quiet or /check.
  command.Silent = quiet || check;
  if (help) {
    // The usage only: beside an install it would be taken for one that succeeded.
    command.Mode = TRunMode::Help;
    // An unknown argument beside /help has already failed in the loop, so its error is the one
    // kept.
    if (Arguments.size() > 1) fail(helpArgument, "stands alone; no other switch goes with it");
  } else if (quiet && check) {
    fail("/quiet /check", "exclude each other");
  } else if (quiet || check) {
    command.Mode = quiet ? TRunMode::Quiet : TRunMode::Check;
    // Mode is set before this check, so /quiet without /target gives Mode Quiet together with an
    // Error.
    if (!target) fail(quiet ? "/quiet" : "/check", "needs /target=PATH");
  } else if (target) {
    fail("/target", "needs /quiet or /check");
  }
  return command;
}

std::string UsageText() {
  return "ServicePack.exe [/log=FILE]\r"
         "ServicePack.exe /quiet /target=PATH [/log=FILE]\r"
         "ServicePack.exe /check /target=PATH [/log=FILE]\r"
         "\r"
         "PATH is the installed Stelvane.exe. /quiet installs without a window or box, /check "
         "only checks; /log appends what happens to FILE.\r"
         "\r"
         "Exit codes: 0 installed or already installed, 1 (/check) an install would replace "
         "the file, 2 command line not understood, 3 file cannot be opened, 4 file refused by "
         "the checks, 5 replacement failed, 6 the service pack is damaged, 7 the service pack "
         "could not do its work, 1618 another copy is installing.";
}
