#include "Application.h"

#include <commctrl.h>

#include "Errors.h"
#include "SysUtils.h"

TApplication Application;

namespace {

// Posted to the application window when it got the focus; see its WndProc.
constexpr UINT kActivateLastForm = WM_APP + 1;

// Disables the other windows of the program while a message box is up, and enables
// them again afterwards.
class TTaskWindowsDisabled {
 public:
  explicit TTaskWindowsDisabled(HWND except) {
    const DWORD thread = GetCurrentThreadId();
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
      if (window != except && GetWindowThreadProcessId(window, nullptr) == thread &&
          IsWindowVisible(window) && IsWindowEnabled(window)) {
        FDisabled.push_back(window);
      }
    }
    for (HWND window : FDisabled) EnableWindow(window, FALSE);
  }
  ~TTaskWindowsDisabled() {
    for (HWND window : FDisabled) EnableWindow(window, TRUE);
  }
  TTaskWindowsDisabled(const TTaskWindowsDisabled&) = delete;
  TTaskWindowsDisabled& operator=(const TTaskWindowsDisabled&) = delete;

 private:
  std::vector<HWND> FDisabled;
};

}  // namespace

bool CanShowWindows() {
  USEROBJECTFLAGS station = {};
  DWORD size = 0;
  DWORD session = 0;
  // When either cannot be asked, nothing may wait for a person who may not be there.
  return GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &station, sizeof station,
                                   &size) &&
         (station.dwFlags & WSF_VISIBLE) && ProcessIdToSessionId(GetCurrentProcessId(), &session) &&
         session != 0;
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

TApplication::TApplication() {
  SetBoundaryErrorHandler(this);
}

TApplication::~TApplication() {
  DestroyForms();
  if (FHandle) DestroyWindow(FHandle);
  SetBoundaryErrorHandler(nullptr);
}

void TApplication::Initialize() {
  // Loaded here rather than imported: a run without a window never needs them. By name,
  // so that the manifest's version 6 is the one loaded.
  using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto initialize =
      ProcAddress<TInitCommonControlsEx>(LoadLibraryA("comctl32.dll"), "InitCommonControlsEx");
  if (!initialize) throw Exception("Cannot load the common controls (comctl32.dll)");
  const INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  initialize(&controls);
  Handle();
}

void TApplication::SetTitle(const std::string& title) {
  FTitle = title;
  if (FHandle) SetWindowTextA(FHandle, title.c_str());
}

HWND TApplication::Handle() {
  if (!FHandle) {
    RegisterHandlerClass("TApplication", LoadIconA(GetModuleHandleA(nullptr), "MAINICON"));
    // Of no size, so that nothing of it shows but its task-bar entry.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    FHandle =
        CreateHandlerWindow(*this, "TApplication", 0, FTitle.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            {x, y, x, y}, nullptr);
    SetFormOwnerWindow(FHandle);
  }
  return FHandle;
}

TForm& TApplication::AddForm(std::unique_ptr<TForm> form) {
  FForms.push_back(std::move(form));
  if (!FMainForm) FMainForm = FForms.back().get();
  return *FForms.back();
}

void TApplication::Run() {
  if (!FMainForm) return;
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  FMainForm->Show();
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageOfForm(message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  DestroyForms();
  ShowWindow(Handle(), SW_HIDE);
}

void TApplication::Terminate() {
  PostQuitMessage(0);
}

bool TApplication::IsDialogMessageOfForm(MSG& message) {
  if (!message.hwnd) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  for (const auto& form : FForms) {
    if (form->Handle() == root) return IsDialogMessageA(root, &message);
  }
  return false;
}

void TApplication::DestroyForms() {
  FMainForm = nullptr;
  while (!FForms.empty()) FForms.pop_back();
}

int TApplication::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  HWND active = GetActiveWindow();
  int result;
  {
    TTaskWindowsDisabled disabled(Handle());
    result = FMessageBox(Handle(), text.c_str(), caption.c_str(), flags);
  }
  // The box gave the activation back to its owner; the window that had it gets it again.
  if (active && IsWindow(active) && IsWindowEnabled(active)) SetActiveWindow(active);
  return result;
}

TApplication::TMessageBoxFunction TApplication::SetMessageBoxFunction(TMessageBoxFunction show) {
  const TMessageBoxFunction previous = FMessageBox;
  FMessageBox = show;
  return previous;
}

void TApplication::ShowError(const std::string& message) noexcept {
  try {
    ShowMessageBox(ErrorBoxText(message), FTitle, MB_OK | MB_ICONERROR);
  } catch (...) {
    // Not even the error box could be shown; the program goes on without it.
  }
}

void TApplication::HandleException(const std::exception& error) noexcept {
  ShowError(error.what());
}

LRESULT TApplication::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
      // The application window gets the activation back when a message box it owns
      // closes, or from its task-bar entry. The form that was active last takes it over
      // once it can: it may still be disabled now.
      PostMessageA(window, kActivateLastForm, 0, 0);
      return 0;
    case kActivateLastForm:
      if (GetFocus() == window && IsWindow(FActiveForm) &&
          GetWindow(FActiveForm, GW_OWNER) == window && IsWindowVisible(FActiveForm) &&
          IsWindowEnabled(FActiveForm)) {
        SetActiveWindow(FActiveForm);
      }
      return 0;
    case kFormActivated:
      FActiveForm = reinterpret_cast<HWND>(wParam);
      return 0;
    case kFormClosed:
      if (FMainForm && reinterpret_cast<TForm*>(lParam) == FMainForm) Terminate();
      return 0;
    case WM_CLOSE:
      if (FMainForm) FMainForm->Close();
      return 0;
    case WM_NCDESTROY:
      FHandle = nullptr;
      SetFormOwnerWindow(nullptr);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
