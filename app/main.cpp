// ServicePack.exe: the updater's program entry. Without switches it shows its window;
// the switches of CommandLine.h let administrators install without one.
#include <windows.h>

#include <string>
#include <vector>

#include "Application.h"
#include "CommandLine.h"
#include "ControlClasses.h"
#include "FileStorage.h"
#include "InstallLog.h"
#include "SysErrorMessage.h"
#include "Unattended.h"
#include "Unit1.h"
#include "Version.h"

namespace {

constexpr const char* kDamagedText =
    "This service pack is damaged and cannot install anything.\r"
    "Please obtain Stelvane 4.0 Service Pack 3 again.";

// A box of the application, unless the command line asks for none.
void ShowBox(const TCommandLine& command, const std::string& text, UINT icon) {
  if (!command.Silent) {
    Application.ShowMessageBox(text, Application.Title(), MB_OK | icon | MB_TASKMODAL | MB_TOPMOST);
  }
}

// The form resource carries the new Stelvane.exe: when it cannot be read whole, the
// service pack must not run at all. Gives ecDone when the main form was made,
// ecDamaged when its resource is damaged, ecTargetUnusable after any other error.
int CreateMainForm(const TCommandLine& command) {
  try {
    Application.CreateForm(FormServicePack);
    return ecDone;
  } catch (const Exception& error) {
    InstallLog.Write({"The service pack is damaged: ", error.what()});
    ShowBox(command, kDamagedText, MB_ICONERROR);
    return ecDamaged;
  } catch (const std::exception& error) {
    InstallLog.Write({"The window cannot be made: ", error.what()});
    if (!command.Silent) Application.HandleException(error);
    return ecTargetUnusable;
  }
}

int Run(const TCommandLine& command) {
  Application.Initialize();
  Application.SetTitle("Service Pack");
  if (!command.LogFile.empty()) {
    if (const uint32_t error = InstallLog.Open(command.LogFile)) {
      ShowBox(command,
              "The log " + command.LogFile + " cannot be opened: " + SysErrorMessage(error),
              MB_ICONERROR);
      return ecCommandLine;
    }
  }
  InstallLog.Write(
      {"ServicePack.exe " SERVICEPACK_VERSION_TEXT ", command line: ", GetCommandLineA()});
  if (!command.Error.empty()) {
    InstallLog.Write({"The command line is not understood: ", command.Error});
    ShowBox(command, "The command line is not understood: " + command.Error + "\r\r" + UsageText(),
            MB_ICONERROR);
    return ecCommandLine;
  }
  if (command.Mode == TRunMode::Help) {
    ShowBox(command, UsageText(), MB_ICONINFORMATION);
    return ecDone;
  }

  RegisterControls();
  RegisterFileStorage();
  const int created = CreateMainForm(command);
  if (command.Mode == TRunMode::Window) {
    if (created != ecDone) return 1;
    Application.Run();
    return ecDone;
  }
  if (created != ecDone) return created;
  return RunUnattended(command, *FormServicePack->FileSto);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int exitCode = ecTargetUnusable;
  try {
    std::vector<std::string> arguments = SplitCommandLine(GetCommandLineA());
    arguments.erase(arguments.begin());
    exitCode = Run(ParseCommandLine(arguments));
    InstallLog.Write({"Exit code ", std::to_string(exitCode)});
  } catch (...) {
    // Out of memory before anything was done; the exit code says as much.
  }
  return exitCode;
}
