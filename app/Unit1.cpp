#include "Unit1.h"

#include "Install.h"
#include "InstallLog.h"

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
  const TInstallLock lock;
  if (!lock.Held()) {
    InstallLog.Write({kAnotherCopyLogText});
    ShowErrorMessage(kAnotherCopyText);
    return;
  }
  opendlg->SetInitialDir("c:\\");
  if (!opendlg->Execute()) return;
  const std::string path = opendlg->FileName();
  const TCheckResult checked = CheckTarget(path);
  if (checked.Verdict == TCheckResult::WrongName) {
    ShowErrorMessage(kWrongNameText);
    return;
  }
  if (checked.Verdict == TCheckResult::Refused) {
    ShowErrorMessage(RefusalText(checked.ErrorCode));
    return;
  }
  FTargetFolder = ExtractFilePath(path);
  const TBusyScope busy(*this);
  InstallUpdate();
}

void TFormServicePack::InstallUpdate() {
  butquit->SetEnabled(true);
  // The chosen file's own folder, not the current one: nothing guarantees that the
  // dialog moved the current folder there. Only the checked file is replaced: when it
  // or its folder has gone since the checks, nothing is created.
  if (const uint32_t error = ReplaceTarget(*FileSto, FTargetFolder)) {
    ShowErrorMessage(ReplacementFailureText(error));
    return;
  }
  SetProgress(100);
  ShowInfoMessage("Service pack 3 successfully installed");
  butstart->SetEnabled(false);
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
