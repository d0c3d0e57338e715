#include "Dialogs.h"

#include <commdlg.h>

#include <vector>

#include "CodePage.h"
#include "Errors.h"
#include "Forms.h"
#include "PathSplit.h"
#include "SysUtils.h"

namespace {

constexpr const char* OpenOptionNames[] = {
    "ofReadOnly",         "ofOverwritePrompt",    "ofHideReadOnly",        "ofNoChangeDir",
    "ofShowHelp",         "ofNoValidate",         "ofAllowMultiSelect",    "ofExtensionDifferent",
    "ofPathMustExist",    "ofFileMustExist",      "ofCreatePrompt",        "ofShareAware",
    "ofNoReadOnlyReturn", "ofNoTestFileCreate",   "ofNoNetworkButton",     "ofNoLongNames",
    "ofOldStyleDialog",   "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"};

// The flag of each option, in the order of TOpenOption; ofOldStyleDialog leaves out
// OFN_EXPLORER instead.
const DWORD OptionFlags[] = {OFN_READONLY,
                             OFN_OVERWRITEPROMPT,
                             OFN_HIDEREADONLY,
                             OFN_NOCHANGEDIR,
                             OFN_SHOWHELP,
                             OFN_NOVALIDATE,
                             OFN_ALLOWMULTISELECT,
                             OFN_EXTENSIONDIFFERENT,
                             OFN_PATHMUSTEXIST,
                             OFN_FILEMUSTEXIST,
                             OFN_CREATEPROMPT,
                             OFN_SHAREAWARE,
                             OFN_NOREADONLYRETURN,
                             OFN_NOTESTFILECREATE,
                             OFN_NONETWORKBUTTON,
                             OFN_NOLONGNAMES,
                             0,
                             OFN_NODEREFERENCELINKS,
                             OFN_ENABLEINCLUDENOTIFY,
                             OFN_ENABLESIZING};

// Room for a long path, or for the many names of a multiple selection.
constexpr size_t kFileNameBuffer = 32768;

}  // namespace

std::string DialogFilter(const std::string& filter) {
  std::string result = filter;
  for (char& c : result) {
    if (c == '|') c = '\0';
  }
  result.append(2, '\0');
  return result;
}

DWORD DialogFlags(uint32_t options) {
  DWORD flags = options & (1u << ofOldStyleDialog) ? 0 : OFN_EXPLORER;
  for (size_t i = 0; i < sizeof OptionFlags / sizeof OptionFlags[0]; ++i) {
    if (options & (1u << i)) flags |= OptionFlags[i];
  }
  return flags;
}

void TOpenDialog::Published(TPropertyVisitor& v) {
  v.String("DefaultExt", FDefaultExt);
  v.String("FileName", FFileName);
  v.String("Filter", FFilter);
  v.String("InitialDir", FInitialDir);
  v.Set("Options", FOptions, OpenOptionNames, 1u << ofHideReadOnly | 1u << ofEnableSizing);
  v.String("Title", FTitle);
}

bool TOpenDialog::Execute() {
  // Wide, so that the answer can be checked against the code page: the ANSI dialog would
  // hand on a name that the code page cannot hold with '?' or look-alike characters.
  std::vector<wchar_t> fileName(kFileNameBuffer, L'\0');
  FromCodePage(FFileName).copy(fileName.data(), fileName.size() - 1);
  const std::wstring filter = FromCodePage(DialogFilter(FFilter));
  const std::wstring initialDir = FromCodePage(FInitialDir);
  const std::wstring title = FromCodePage(FTitle);
  const std::wstring defaultExt = FromCodePage(FDefaultExt);
  const auto* form = dynamic_cast<const TForm*>(Owner());
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = form && form->Handle() ? form->Handle() : FormOwnerWindow();
  dialog.lpstrFilter = FFilter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrInitialDir = FInitialDir.empty() ? nullptr : initialDir.c_str();
  dialog.lpstrTitle = FTitle.empty() ? nullptr : title.c_str();
  dialog.lpstrDefExt = FDefaultExt.empty() ? nullptr : defaultExt.c_str();
  dialog.Flags = DialogFlags(FOptions);
  // The dialog may move the current folder while the user browses; a cancel leaves it
  // where it was, also when the code page cannot hold its name.
  std::wstring current(GetCurrentDirectoryW(0, nullptr), L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
  // Loaded here rather than imported: a run without a window never needs the library.
  using TGetOpenFileName = BOOL(WINAPI*)(OPENFILENAMEW*);
  static const auto getOpenFileName =
      ProcAddress<TGetOpenFileName>(LoadSystemLibrary("comdlg32.dll"), "GetOpenFileNameW");
  if (!getOpenFileName) throw Exception("Cannot load the open dialog (comdlg32.dll)");
  if (!getOpenFileName(&dialog)) {
    if (length > 0 && length < current.size()) SetCurrentDirectoryW(current.c_str());
    return false;
  }
  const TCodePageText chosen = ToCodePage(fileName.data());
  FFileName = chosen.Text;
  FFileNameCarried = chosen.Exact;
  if (FFileNameCarried && !HasOption(ofNoChangeDir) && !HasOption(ofAllowMultiSelect)) {
    const size_t nameStart = FileNameStart(FFileName, "\\:");
    if (nameStart > 0) SetCurrentDirectoryA(FFileName.substr(0, nameStart).c_str());
  }
  return true;
}
