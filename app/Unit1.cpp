#include "Unit1.h"

#include <functional>

#include "Install.h"
#include "SysUtils.h"

TFormServicePack* FormServicePack = nullptr;

namespace {

// Upper-cases the letters a to z only, as the name check wants it.
std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Measures the chosen file as the typed-file layer does: opened for reading and
// writing, sharing both; each step raises the input/output error on failure.
int64_t MeasureTarget(const std::string& path) {
  TTypedFile file;
  file.Reset(path);
  const int64_t size = file.FileSize();
  file.Close();
  return size;
}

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

void TFormServicePack::butstartClick(TObject*) {
  opendlg->SetInitialDir("c:\\");
  if (!opendlg->Execute()) return;
  const std::string path = opendlg->FileName();
  if (UpperCaseAscii(ExtractFileName(path)) != "STELVANE.EXE") {
    ShowErrorMessage("Please select the file STELVANE.EXE");
    return;
  }
  const std::string folder = ExtractFilePath(path);
  const int64_t size = MeasureTarget(path);
  const bool hasHelpFile = !ListFolder(folder, "*.chm", false).empty();
  const bool sizeAccepted = size >= kSmallestAcceptedSize && size <= kLargestAcceptedSize;
  if (!sizeAccepted || !hasHelpFile) {
    const int32_t code = ErrorCodeBase() + (hasHelpFile ? 0 : 1) + (sizeAccepted ? 0 : 2);
    ShowErrorMessage(
        "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #" +
        std::to_string(code));
    return;
  }
  FTargetFolder = folder;
  EnterBusyState();
  try {
    InstallUpdate();
  } catch (...) {
    LeaveBusyState();
    throw;
  }
  LeaveBusyState();
}

void TFormServicePack::InstallUpdate() {
  butquit->SetEnabled(true);
  // The chosen file's own folder, not the current one: nothing guarantees that the
  // dialog moved the current folder there.
  if (!FileSto->ExtractFile(0, FTargetFolder + "Stelvane.exe")) return;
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
