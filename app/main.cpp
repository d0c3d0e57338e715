// ServicePack.exe: the updater's program entry. Without switches it shows its window;
// the switches of CommandLine.h let administrators install without one, and then no
// window is made at all. Where nobody can see (a service, session 0) nothing is shown
// and nothing waits: the log and the exit code speak.
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "AbnormalEnd.h"
#include "Application.h"
#include "CodePage.h"
#include "CommandLine.h"
#include "ControlClasses.h"
#include "DllSearch.h"
#include "FileStorage.h"
#include "InstallLog.h"
#include "RunEnd.h"
#include "TargetProbes.h"
#include "Unattended.h"
#include "Unit1.h"
#include "Version.h"

namespace {

// The window, made from the form resource, until it closes.
TRunEnd RunWindow() {
  try {
    Application.Initialize();
    Application.CreateForm(FormServicePack);
  } catch (...) {
    return EndOfFailedStart();
  }
  Application.Run();
  return TRunEnd::WindowClosed;
}

// /quiet or /check: the form resource is read for the carried Stelvane.exe, and no
// window is made.
TRunEnd RunWithoutWindow(const TCommandLine& command) {
  TFormServicePack form(nullptr);
  try {
    ReadFormResource(form, FormResourceName(form));
  } catch (...) {
    return EndOfFailedStart();
  }
  return RunUnattended(command, *form.FileSto);
}

// Uncarried: an argument that this Windows could not pass whole (CodePage.h), left out
// of command; empty when there is none.
TRunEnd Run(const TCommandLine& command, const std::string& uncarried) {
  if (!command.LogFile.empty()) {
    const std::string problem = InstallLog.Open(command.LogFile, InstallationFiles(command.Target));
    if (!problem.empty()) return {TRunEnd::LogRefused, problem};
  }
  InstallLog.Write({"ServicePack.exe " SERVICEPACK_VERSION_TEXT ", command line: ",
                    ToCodePage(GetCommandLineW()).Text});
  if (!uncarried.empty()) return {TRunEnd::PathNotCarried, uncarried};
  if (!command.Error.empty()) return {TRunEnd::NotUnderstood, command.Error};
  if (!CanShowWindows() && !command.Silent) return TRunEnd::NobodyCanSee;
  if (command.Mode == TRunMode::Help) return TRunEnd::UsageShown;
  RegisterControls();
  RegisterFileStorage();
  return command.Silent ? RunWithoutWindow(command) : RunWindow();
}

// The arguments of the command line, from its wide form, each taken into the code page
// whole or not at all: the ANSI command line has lost characters or put look-alikes in
// their place, which may name another file or split an argument in two. The first
// argument that cannot be carried goes to uncarried instead.
std::vector<std::string> Arguments(std::string& uncarried) {
  std::vector<std::wstring> wide = SplitCommandLine(std::wstring(GetCommandLineW()));
  wide.erase(wide.begin());
  std::vector<std::string> arguments;
  for (const std::wstring& argument : wide) {
    TCodePageText text = ToCodePage(argument);
    if (text.Exact) {
      arguments.push_back(std::move(text.Text));
    } else if (uncarried.empty()) {
      uncarried = std::move(text.Text);
    }
  }
  return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: the system's own boxes for a drive without media or a file it cannot
  // open would wait for a person who may not be there (those of a crash: HandleAbnormalEnds).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  RestrictDllSearch();
  HandleAbnormalEnds();
  Application.SetTitle("Service Pack");
  TRunEnd end = TRunEnd::CouldNotRun;
  bool boxes = false;  // where somebody can see them, and the command line allows them
  try {
    std::string uncarried;
    const TCommandLine command = ParseCommandLine(Arguments(uncarried));
    boxes = CanShowWindows() && !command.Silent;
    end = Run(command, uncarried);
  } catch (const std::exception& error) {
    end = {TRunEnd::CouldNotRun, error.what()};
  } catch (...) {
    end = TRunEnd::CouldNotRun;
  }
  // Every end, the same way: its line in the log, its box, its code.
  if (const std::string line = LogLineOf(end); !line.empty()) InstallLog.Write({line});
  if (boxes) ShowEndBox(end);
  const int exitCode = ExitCodeOf(end);
  InstallLog.Write({ExitCodeLogLine(exitCode)});
  return exitCode;
}
