#include "Unit1.h"

#include <optional>

#include "Install.h"
#include "InstallLock.h"
#include "InstallLog.h"
#include "InstallTexts.h"
#include "SysErrorMessage.h"

TFormServicePack* FormServicePack = nullptr;

namespace {

// Holds a flag set for the life of the scope.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

std::any TFormServicePack::MethodAddress(const std::string& methodName) const {
  auto* self = const_cast<TFormServicePack*>(this);
  if (methodName == "butstartClick") {
    return TNotifyEvent::Handler([self](TObject* sender) { self->butstartClick(sender); });
  }
  if (methodName == "butquitClick") {
    return TNotifyEvent::Handler([self](TObject* sender) { self->butquitClick(sender); });
  }
  return TForm::MethodAddress(methodName);
}

void TFormServicePack::Loaded() {
  TForm::Loaded();
  Imasplash = &Find<TImage>("Imasplash");
  Bevel1 = &Find<TBevel>("Bevel1");
  butstart = &Find<TBitBtn>("butstart");
  butquit = &Find<TBitBtn>("butquit");
  RichEdit1 = &Find<TRichEdit>("RichEdit1");
  opendlg = &Find<TOpenDialog>("opendlg");
  pbar = &Find<TProgressBar>("pbar");
  Labprog = &Find<TLabel>("Labprog");
  FileSto = &Find<TFileStorage>("FileSto");
  Label1 = &Find<TLabel>("Label1");
}

void TFormServicePack::butquitClick(TObject*) {
  Close();
}

void TFormServicePack::SetProgress(int Value) {
  pbar->SetPosition(Value);
  Labprog->SetCaption(std::to_string(Value) + " %");
  Labprog->Repaint();
}

// The busy state for the life of the scope: it ends also when an error passes.
class TFormServicePack::TBusyScope {
 public:
  explicit TBusyScope(TFormServicePack& form) : FForm(form) { FForm.EnterBusyState(); }
  ~TBusyScope() { FForm.LeaveBusyState(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TFormServicePack& FForm;
};

void TFormServicePack::butstartClick(TObject*) {
  if (FInstallRunning) return;
  const TFlagScope running(FInstallRunning);
  opendlg->SetInitialDir("c:\\");
  if (!opendlg->Execute()) return;
  const std::string path = opendlg->FileName();
  // Nothing of a name that arrived with characters lost: it may name another file.
  if (!opendlg->FileNameCarried()) {
    InstallLog.Write({UncarriedPathLogLine(path)});
    ShowErrorMessage(UncarriedPathText(path));
    return;
  }
  // Busy from the accepted checks until the outcome has been shown.
  std::optional<TBusyScope> busy;
  const TInstallOutcome outcome = WithInstallLock([&] {
    const TInstallOutcome checked = CheckTarget(path);
    if (checked.Kind != TInstallOutcome::WouldReplace) return checked;
    FTargetFolder = ExtractFilePath(path);
    busy.emplace(*this);
    return InstallUpdate();
  });
  InstallLog.Write({OutcomeLogLine(outcome)});
  ShowOutcome(outcome);
}

TInstallOutcome TFormServicePack::InstallUpdate() {
  butquit->SetEnabled(true);
  // The chosen file's own folder, not the current one: nothing guarantees that the
  // dialog moved the current folder there. Only the checked file is replaced: when it
  // or its folder has gone since the checks, nothing is created.
  return ReplaceTarget(*FileSto, FTargetFolder);
}

void TFormServicePack::ShowOutcome(const TInstallOutcome& Outcome) {
  switch (Outcome.Kind) {
    case TInstallOutcome::WrongName:
      ShowErrorMessage(kWrongNameText);
      break;
    case TInstallOutcome::Refused:
      ShowErrorMessage(RefusalText(Outcome.ErrorCode));
      break;
    case TInstallOutcome::TargetUnusable:
      // The platform's own error, in the application's default error box.
      Application.ShowError(SysErrorMessage(Outcome.SystemError));
      break;
    case TInstallOutcome::Replaced:
      SetProgress(100);
      ShowInfoMessage("Service pack 3 successfully installed");
      butstart->SetEnabled(false);
      break;
    case TInstallOutcome::ReplaceFailed:
      ShowErrorMessage(ReplacementFailureText(Outcome.SystemError));
      break;
    case TInstallOutcome::Busy:
      ShowErrorMessage(kAnotherCopyText);
      break;
    case TInstallOutcome::AlreadyInstalled:
    case TInstallOutcome::WouldReplace:
    case TInstallOutcome::Damaged:
      // Not outcomes of the command: it replaces whatever passes the checks, and a
      // damaged service pack never shows its window.
      break;
  }
}

void TFormServicePack::EnterBusyState() {
  pbar->SetVisible(true);
  Labprog->SetCaption("0 %");
  Labprog->SetVisible(true);
  SetCursor(TCursor::crHourGlass);
  SetEnabled(false);
}

void TFormServicePack::LeaveBusyState() {
  SetEnabled(true);
  pbar->SetVisible(false);
  Labprog->SetVisible(false);
  SetCursor(TCursor::crDefault);
}

void ShowInfoMessage(const std::string& Text) {
  Application.ShowMessageBox(Text, "Stelvane 4 SP3",
                             MB_OK | MB_ICONINFORMATION | MB_TASKMODAL | MB_TOPMOST);
}

void ShowErrorMessage(const std::string& Text) {
  Application.ShowMessageBox(Text, "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
}
