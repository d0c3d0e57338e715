// The signed ServicePack.exe (signing_test.sh signs a copy with a throwaway certificate)
// still does its work: started as its own process it passes its form check, which a
// damaged form resource fails with a message box instead of the window, and installs the
// carried Stelvane.exe over an installed 4.0 when a user presses Install, opens it and
// confirms.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "GuiDriver.h"
#include "TestFiles.h"

namespace {

const char* const kCaption = "Stelvane 4.0 Service Pack 3";
const char* const kDialogTitle = "Please open the file: Stelvane.exe";
const char* const kSuccessCaption = "Stelvane 4 SP3";
const char* const kSuccess = "Service pack 3 successfully installed";

// A program started as its own process, ended by force if it is still running when the
// test leaves, with every dialog it left open cancelled first.
class TStartedProgram {
 public:
  explicit TStartedProgram(const std::string& path) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + path + "\"";
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &FProcess)) {
      FProcess = {};
    }
  }
  ~TStartedProgram() {
    if (!FProcess.hProcess) return;
    if (WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) {
      gui::CancelDialogs(FProcess.dwProcessId);
      TerminateProcess(FProcess.hProcess, 99);
      WaitForSingleObject(FProcess.hProcess, 5000);
    }
    CloseHandle(FProcess.hThread);
    CloseHandle(FProcess.hProcess);
  }
  TStartedProgram(const TStartedProgram&) = delete;
  TStartedProgram& operator=(const TStartedProgram&) = delete;

  bool Started() const { return FProcess.hProcess != nullptr; }
  DWORD Id() const { return FProcess.dwProcessId; }
  // The exit code once the process has ended within 20 s; STILL_ACTIVE otherwise.
  DWORD WaitForExit() const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(FProcess.hProcess, 20000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(FProcess.hProcess, &code);
    }
    return code;
  }

 private:
  PROCESS_INFORMATION FProcess = {};
};

TEST(SignedServicePack, PassesItsFormCheckAndInstallsTheNewStelvaneExe) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe";
  WriteAll(target, ReadBytes(DEMO_PAYLOAD_FILE));
  WriteAll(folder + "Stelvane.chm", std::string("Stelvane 4.0 Help\r\n"));

  TStartedProgram program(SIGNED_SERVICEPACK_FILE);
  ASSERT_TRUE(program.Started()) << SIGNED_SERVICEPACK_FILE;
  HWND window = gui::WaitForWindow(kCaption, nullptr, program.Id());
  ASSERT_TRUE(window) << "no window: the form check failed or the program did not start";
  HWND install = FindWindowExA(window, nullptr, "Button", "Install");
  HWND quit = FindWindowExA(window, nullptr, "Button", "Quit");
  ASSERT_TRUE(install && quit);

  PostMessageA(install, BM_CLICK, 0, 0);
  HWND dialog = gui::WaitForWindow(kDialogTitle, "#32770", program.Id());
  ASSERT_TRUE(dialog);
  gui::SetDialogFileName(dialog, target);
  gui::PressButton(dialog, IDOK);
  HWND box = gui::WaitForMessageBox(kSuccessCaption, program.Id());
  ASSERT_TRUE(box);
  EXPECT_EQ(gui::MessageBoxText(box), kSuccess);
  gui::PressButton(box, IDOK);

  EXPECT_TRUE(ReadBytes(target) == ReadBytes(PAYLOAD_FILE)) << target;
  PostMessageA(quit, BM_CLICK, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
