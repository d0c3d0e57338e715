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

TEST(SignedServicePack, PassesItsFormCheckAndInstallsTheNewStelvaneExe) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe";
  WriteAll(target, ReadBytes(DEMO_PAYLOAD_FILE));
  WriteAll(folder + "Stelvane.chm", std::string("Stelvane 4.0 Help\r\n"));

  gui::TProgram program(SIGNED_SERVICEPACK_FILE);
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
