#include "Unit1.h"

#include <exception>
#include <optional>

#include "Errors.h"
#include "FormResource.h"
#include "Install.h"
#include "InstallLock.h"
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
  // What the service pack is for: without it, nothing could be installed. Reading the
  // form resource takes this error for damage to the form (EFormDamaged).
  if (FileSto->Count() == 0) throw EFilerError("it carries no Stelvane.exe");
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
  // Busy from the accepted checks until the end has been shown.
  std::optional<TBusyScope> busy;
  // Nothing of a name that arrived with characters lost: it may name another file.
  TRunEnd end(TRunEnd::PathNotCarried, path);
  if (opendlg->FileNameCarried()) {
    end = WithInstallLock([&] {
      const TRunEnd checked = CheckTarget(path, FChecked);
      if (checked.Kind != TRunEnd::WouldReplace) return checked;
      busy.emplace(*this);
      return InstallUpdate();
    });
  }
  InstallLog.Write({LogLineOf(end)});
  ShowEnd(end);
}

TRunEnd TFormServicePack::InstallUpdate() {
  butquit->SetEnabled(true);
  // The chosen file itself, not a name in the current folder: nothing guarantees that
  // the dialog moved the current folder there. Only the checked file is replaced: when
  // it or its folder has gone or changed since the checks, nothing is written.
  return ReplaceTarget(*FileSto, FChecked);
}

void TFormServicePack::ShowEnd(const TRunEnd& End) {
  if (End.Kind == TRunEnd::Replaced) SetProgress(100);
  ShowEndBox(End);
  if (End.Kind == TRunEnd::Replaced) butstart->SetEnabled(false);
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

void ShowEndBox(const TRunEnd& End) {
  const std::string text = BoxTextOf(End);
  constexpr UINT kOnTop = MB_OK | MB_TASKMODAL | MB_TOPMOST;
  switch (BoxOf(End)) {
    case TEndBox::None:
      break;
    case TEndBox::Information:
      ShowInfoMessage(text);
      break;
    case TEndBox::Error:
      ShowErrorMessage(text);
      break;
    case TEndBox::DefaultError:
      Application.ShowError(text);
      break;
    case TEndBox::Application:
      Application.ShowMessageBox(text, Application.Title(), kOnTop | MB_ICONERROR);
      break;
    case TEndBox::Usage:
      Application.ShowMessageBox(text, Application.Title(), kOnTop | MB_ICONINFORMATION);
      break;
  }
}

TRunEnd EndOfFailedStart() {
  try {
    throw;
  } catch (const EFormDamaged& error) {
    return {TRunEnd::Damaged, error.Reason()};
  } catch (const std::exception& error) {
    return {TRunEnd::CouldNotRun, error.what()};
  } catch (...) {
    return TRunEnd::CouldNotRun;
  }
}
