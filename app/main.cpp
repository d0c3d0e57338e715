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
#include "InstallTexts.h"
#include "TargetProbes.h"
#include "Unattended.h"
#include "Unit1.h"
#include "Version.h"

namespace {

constexpr const char* kDamagedText =
    "This service pack is damaged and cannot install anything.\r"
    "Please obtain Stelvane 4.0 Service Pack 3 again.";

// A box of the application, unless the run must show none.
void ShowBox(bool boxes, const std::string& text, UINT icon) {
  if (boxes) {
    Application.ShowMessageBox(text, Application.Title(), MB_OK | icon | MB_TASKMODAL | MB_TOPMOST);
  }
}

// The window, made from the form resource, until it closes.
int RunWindow() {
  try {
    Application.Initialize();
    Application.CreateForm(FormServicePack);
  } catch (const EFormDamaged& error) {
    InstallLog.Write({"The service pack is damaged: ", error.what()});
    ShowBox(true, kDamagedText, MB_ICONERROR);
    return ecDamaged;
  } catch (const std::exception& error) {
    InstallLog.Write({"The window cannot be made: ", error.what()});
    Application.HandleException(error);
    return ecCouldNotRun;
  }
  Application.Run();
  return ecDone;
}

// /quiet or /check: the form resource is read for the carried Stelvane.exe, and no
// window is made.
int RunWithoutWindow(const TCommandLine& command) {
  TFormServicePack form(nullptr);
  try {
    ReadFormResource(form, FormResourceName(form));
  } catch (const EFormDamaged& error) {
    InstallLog.Write({error.what()});
    const TInstallOutcome damaged = TInstallOutcome::Damaged;
    InstallLog.Write({OutcomeLogLine(damaged)});
    return ExitCodeOf(damaged);
  }
  return ExitCodeOf(RunUnattended(command, *form.FileSto));
}

// Uncarried: an argument that this Windows could not pass whole (CodePage.h), left out
// of command; empty when there is none.
int Run(const TCommandLine& command, const std::string& uncarried) {
  const bool seen = CanShowWindows();
  const bool boxes = seen && !command.Silent;
  Application.SetTitle("Service Pack");
  if (!command.LogFile.empty()) {
    const std::string problem = InstallLog.Open(command.LogFile, InstallationFiles(command.Target));
    if (!problem.empty()) {
      ShowBox(boxes, problem, MB_ICONERROR);
      return ecCommandLine;
    }
  }
  InstallLog.Write({"ServicePack.exe " SERVICEPACK_VERSION_TEXT ", command line: ",
                    ToCodePage(GetCommandLineW()).Text});
  if (!uncarried.empty()) {
    InstallLog.Write({UncarriedPathLogLine(uncarried)});
    ShowBox(boxes, UncarriedPathText(uncarried), MB_ICONERROR);
    return ecCommandLine;
  }
  if (!command.Error.empty()) {
    InstallLog.Write({"The command line is not understood: ", command.Error});
    ShowBox(boxes, "The command line is not understood: " + command.Error + "\r\r" + UsageText(),
            MB_ICONERROR);
    return ecCommandLine;
  }
  if (!seen && !command.Silent) {
    InstallLog.Write(
        {"Nobody can see a window here (a service or session 0): "
         "run ServicePack.exe with /quiet or /check"});
    return ecCommandLine;
  }
  if (command.Mode == TRunMode::Help) {
    ShowBox(boxes, UsageText(), MB_ICONINFORMATION);
    return ecDone;
  }
  RegisterControls();
  RegisterFileStorage();
  return command.Silent ? RunWithoutWindow(command) : RunWindow();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: the system's own boxes for a drive without media or a file it cannot
  // open would wait for a person who may not be there.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  RestrictDllSearch();
  HandleAbnormalEnds();
  int exitCode = ecCouldNotRun;
  try {
    // Split from the wide command line, each argument then taken into the code page
    // whole or not at all: the ANSI command line has lost characters or put look-alikes
    // in their place, which may name another file or split an argument in two.
    std::vector<std::wstring> wide = SplitCommandLine(std::wstring(GetCommandLineW()));
    wide.erase(wide.begin());
    std::vector<std::string> arguments;
    std::string uncarried;
    for (const std::wstring& argument : wide) {
      TCodePageText text = ToCodePage(argument);
      if (text.Exact) {
        arguments.push_back(std::move(text.Text));
      } else if (uncarried.empty()) {
        uncarried = std::move(text.Text);
      }
    }
    exitCode = Run(ParseCommandLine(arguments), uncarried);
  } catch (const std::exception& error) {
    InstallLog.Write({"The service pack could not do its work: ", error.what()});
  } catch (...) {
    InstallLog.Write({"The service pack could not do its work"});
  }
  InstallLog.Write({"Exit code ", std::to_string(exitCode)});
  return exitCode;
}
