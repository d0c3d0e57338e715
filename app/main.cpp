// ServicePack.exe: the updater's program entry. It takes no command line.
#include <windows.h>

#include "Application.h"
#include "FileStorage.h"
#include "Unit1.h"

namespace {

// The form resource carries the new Stelvane.exe: when it cannot be read whole, the
// service pack must not run at all.
bool CreateMainForm() {
  try {
    Application.CreateForm(FormServicePack);
    return true;
  } catch (const Exception&) {
    Application.ShowMessageBox(
        "This service pack is damaged and cannot install anything.\r"
        "Please obtain Stelvane 4.0 Service Pack 3 again.",
        Application.Title(), MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
  } catch (const std::exception& error) {
    Application.HandleException(error);
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application.Initialize();
  Application.SetTitle("Service Pack");
  RegisterControls();
  RegisterFileStorage();
  if (!CreateMainForm()) return 1;
  Application.Run();
  return 0;
}
