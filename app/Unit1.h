// The updater's window: its controls, the Quit and Install commands, the progress
// display, and the two message boxes through which it talks to the user.
#pragma once

#include <any>
#include <string>

#include "Application.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FileStorage.h"
#include "Install.h"
#include "RunEnd.h"

class TFormServicePack : public TForm {
 public:
  static constexpr const char* StaticClassName = "TFormServicePack";
  explicit TFormServicePack(TComponent* AOwner) : TForm(AOwner) {}
  const char* ClassName() const override { return StaticClassName; }
  std::any MethodAddress(const std::string& methodName) const override;
  // Takes the components that the form resource created into the fields below. A form
  // whose FileSto carries no Stelvane.exe is damaged (EFormDamaged): it is of no use.
  void Loaded() override;

  TImage* Imasplash = nullptr;
  TBevel* Bevel1 = nullptr;
  TBitBtn* butstart = nullptr;
  TBitBtn* butquit = nullptr;
  TRichEdit* RichEdit1 = nullptr;
  TOpenDialog* opendlg = nullptr;
  TProgressBar* pbar = nullptr;
  TLabel* Labprog = nullptr;
  TFileStorage* FileSto = nullptr;
  TLabel* Label1 = nullptr;

  // Install: asks for the installed Stelvane.exe, checks it, and replaces it. The install
  // lock is held from the checks to the end of the replacement, never while the open
  // dialog or a box waits for the user: the checks run once the dialog has closed, and
  // while another copy holds the lock an error box says so. A file whose name the code
  // page cannot hold gets an error box that says so, and nothing is done. A click that
  // arrives while the command runs (in one of its modal loops) is ignored.
  void butstartClick(TObject* Sender);
  void butquitClick(TObject* Sender);
  // Shows Value in the bar and as "Value %" in the label, painted before it returns.
  void SetProgress(int Value);
  // Writes the carried Stelvane.exe over the checked one, and only over it; gives the
  // outcome, which the command shows once the lock is free.
  TRunEnd InstallUpdate();

 private:
  class TBusyScope;
  void EnterBusyState();
  void LeaveBusyState();
  // The one place where the end of an install becomes what the user sees.
  void ShowEnd(const TRunEnd& End);

  TCheckedTarget FChecked;  // the chosen Stelvane.exe, as its checks passed it
  bool FInstallRunning = false;
};

extern TFormServicePack* FormServicePack;

// Message boxes owned by the application window, modal to the task and kept on top.
void ShowInfoMessage(const std::string& Text);
void ShowErrorMessage(const std::string& Text);

// Shows End in its box (BoxOf), if it has one.
void ShowEndBox(const TRunEnd& End);

// How a run ends whose form or window could not be made, called in the handler of the
// error: a damaged form resource (EFormDamaged) as Damaged, with why; any other error,
// running out of memory among them, as CouldNotRun.
TRunEnd EndOfFailedStart();
