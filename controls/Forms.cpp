#include "Forms.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "Crc32.h"
#include "Dialogs.h"
#include "Filer.h"
#include "LittleEndian.h"

TApplication Application;

namespace {

const TIdentNames FormBorderStyleNames = {"bsNone",   "bsSingle",     "bsSizeable",
                                          "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const TIdentNames BorderIconNames = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
const TIdentNames PositionNames = {"poDesigned",        "poDefault",        "poDefaultPosOnly",
                                   "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
                                   "poMainFormCenter",  "poOwnerFormCenter"};

// Windowed controls are numbered from here; 1 and 2 are the dialog keys' IDOK and IDCANCEL.
constexpr int kFirstControlId = 100;
// Posted to the application window when it got the focus; see its WndProc.
constexpr UINT kActivateLastForm = WM_APP + 1;

HCURSOR CursorHandle(TCursor cursor) {
  return LoadCursorA(nullptr, cursor == TCursor::crHourGlass ? IDC_WAIT : IDC_ARROW);
}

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

// Limits the search for DLLs loaded at run time to the system folder, so that a DLL
// placed beside the program or in the current folder is never loaded.
void RestrictDllSearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (!set || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

}  // namespace

// TForm

TForm::TForm(TComponent* AOwner) : TComponent(AOwner) {}

TForm::~TForm() {
  // The controls outlive this destructor (TComponent frees them afterwards): they lose
  // their windows and their parent now.
  for (TControl* control : FControls) {
    control->DestroyHandle();
    control->FParent = nullptr;
  }
  if (FHandle) DestroyWindow(FHandle);
}

void TForm::Published(TPropertyVisitor& v) {
  v.Enum<TFormBorderStyle>("BorderStyle", FBorderStyle, FormBorderStyleNames,
                           TFormBorderStyle::bsSizeable);
  v.Set("BorderIcons", FBorderIcons, BorderIconNames,
        1u << biSystemMenu | 1u << biMinimize | 1u << biMaximize);
  v.String("Caption", FCaption);
  v.Integer("ClientHeight", FClientHeight, std::nullopt);
  v.Integer("ClientWidth", FClientWidth, std::nullopt);
  v.Integer("Color", FColor, clBtnFace);
  v.Object("Font", FFont);
  v.Integer("Left", FLeft, 0);
  v.Enum<TPosition>("Position", FPosition, PositionNames, TPosition::poDesigned);
  // Positions, sizes and font heights are pixels and stay as they are at every screen
  // resolution; the form keeps the setting but never scales.
  v.Boolean("Scaled", FScaled, true);
  v.Integer("Top", FTop, 0);
}

void TForm::FrameStyle(DWORD& style, DWORD& exStyle) const {
  style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  exStyle = 0;
  bool boxesAllowed = false;
  switch (FBorderStyle) {
    case TFormBorderStyle::bsNone:
      style |= WS_POPUP;
      return;
    case TFormBorderStyle::bsSingle:
      style |= WS_CAPTION;
      boxesAllowed = true;
      break;
    case TFormBorderStyle::bsSizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      boxesAllowed = true;
      break;
    case TFormBorderStyle::bsDialog:
      // The dialog frame shows no icon in its caption.
      style |= WS_POPUP | WS_CAPTION;
      exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case TFormBorderStyle::bsToolWindow:
      style |= WS_CAPTION;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
    case TFormBorderStyle::bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (!(FBorderIcons & (1u << biSystemMenu))) return;
  style |= WS_SYSMENU;
  if (boxesAllowed && (FBorderIcons & (1u << biMinimize))) style |= WS_MINIMIZEBOX;
  if (boxesAllowed && (FBorderIcons & (1u << biMaximize))) style |= WS_MAXIMIZEBOX;
  if ((FBorderIcons & (1u << biHelp)) && !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
    exStyle |= WS_EX_CONTEXTHELP;
  }
}

POINT TForm::InitialOrigin(int width, int height) const {
  switch (FPosition) {
    case TPosition::poDesigned:
    case TPosition::poDefaultSizeOnly:
      return {FLeft, FTop};
    case TPosition::poDefault:
    case TPosition::poDefaultPosOnly:
      return {CW_USEDEFAULT, CW_USEDEFAULT};
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter:
      break;
  }
  // Every centred position centres on the screen: there is no other form to centre on.
  return {(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
          (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

void TForm::CreateHandle() {
  if (FHandle) return;
  DWORD style, exStyle;
  FrameStyle(style, exStyle);
  RECT frame = {0, 0, FClientWidth, FClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const POINT origin = InitialOrigin(width, height);
  FBrush.reset(CreateSolidBrush(ColorToRGB(FColor)));
  // Owned by the application window: the form has no task-bar entry of its own.
  FHandle = CreateHandlerWindow(*this, ClassName(), exStyle, FCaption.c_str(), style,
                                {origin.x, origin.y, origin.x + width, origin.y + height},
                                Application.Handle());
  // Windowed controls first and in tab order, which the dialog keyboard handling follows;
  // the graphic controls below them.
  std::vector<TControl*> order = FControls;
  const auto rank = [](const TControl* control) {
    if (!control->IsWindowed()) return INT32_MAX;
    const int tabOrder = static_cast<const TWinControl*>(control)->TabOrder();
    return tabOrder < 0 ? INT32_MAX - 1 : tabOrder;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const TControl* a, const TControl* b) { return rank(a) < rank(b); });
  int id = kFirstControlId;
  for (TControl* control : order) {
    control->CreateHandle(id++);
    SetWindowPos(control->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TForm::Show() {
  CreateHandle();
  ShowWindow(FHandle, SW_SHOWNORMAL);
  SetForegroundWindow(FHandle);
  UpdateWindow(FHandle);
}

void TForm::Close() {
  if (FHandle) ShowWindow(FHandle, SW_HIDE);
  if (Application.MainForm() == this) Application.Terminate();
}

bool TForm::Visible() const {
  return FHandle && IsWindowVisible(FHandle);
}

bool TForm::Enabled() const {
  return !FHandle || IsWindowEnabled(FHandle);
}

void TForm::SetEnabled(bool enabled) {
  if (!FHandle) return;
  if (!enabled) RememberFocus();
  EnableWindow(FHandle, enabled);
  if (enabled && GetActiveWindow() == FHandle) RestoreFocus();
}

void TForm::SetCursor(TCursor cursor) {
  FCursor = cursor;
  // Shown at once when the mouse is over the window, not at its next move.
  POINT mouse;
  RECT window;
  if (FHandle && IsWindowVisible(FHandle) && GetCursorPos(&mouse) &&
      GetWindowRect(FHandle, &window) && PtInRect(&window, mouse)) {
    ::SetCursor(CursorHandle(cursor));
  }
}

void TForm::SetCaption(const std::string& caption) {
  FCaption = caption;
  if (FHandle) SetWindowTextA(FHandle, caption.c_str());
}

void TForm::RemoveControl(TControl* control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
}

TControl* TForm::ControlOf(HWND window) const {
  if (!window) return nullptr;
  for (TControl* control : FControls) {
    if (control->Handle() == window) return control;
  }
  return nullptr;
}

void TForm::RememberFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(FHandle, focus)) FFocus = focus;
}

void TForm::RestoreFocus() {
  HWND target = FFocus;
  if (!target || !IsWindow(target) || !IsChild(FHandle, target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target)) {
    target =
        GetNextDlgTabItem(FHandle, target && IsChild(FHandle, target) ? target : nullptr, FALSE);
  }
  // With no control to take it, the form keeps the focus itself.
  if (!target) target = FHandle;
  if (GetFocus() != target) SetFocus(target);
}

LRESULT TForm::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, FBrush.get());
      return 1;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        RememberFocus();
      } else {
        Application.FActiveForm = window;
        if (!HIWORD(wParam)) RestoreFocus();
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_NEXTDLGCTL: {
      // Sent by the dialog keyboard handling for Tab and Shift+Tab.
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case DM_GETDEFID:
      // Enter presses the focused button.
      if (auto* button = dynamic_cast<TBitBtn*>(ControlOf(GetFocus()))) {
        if (button->Enabled()) return MAKELRESULT(GetDlgCtrlID(button->Handle()), DC_HASDEFID);
      }
      return 0;
    case WM_COMMAND:
      if (auto* control = dynamic_cast<TWinControl*>(ControlOf(reinterpret_cast<HWND>(lParam)))) {
        control->Command(HIWORD(wParam));
      }
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (auto* button = dynamic_cast<TBitBtn*>(ControlOf(item->hwndItem))) {
        button->DrawItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_SETCURSOR:
      // Controls ask their form first, so this covers them too.
      if (FCursor != TCursor::crDefault) {
        ::SetCursor(CursorHandle(FCursor));
        return TRUE;
      }
      break;
    case WM_NCDESTROY:
      FHandle = nullptr;
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Reading forms

void ReadFormStream(TForm& form, TStream& stream) {
  TReader(stream).ReadRootComponent(form);
  form.CreateHandle();
}

void ReadFormData(TForm& form, const void* data, size_t size) {
  if (size < 4) throw EFormDamaged("no check value");
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t formSize = size - 4;
  if (Crc32(bytes, formSize) != GetLE32(bytes + formSize)) throw EFormDamaged("the check value does not match");
  TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(formSize));
  try {
    TReader(stream).ReadRootComponent(form);
  } catch (const Exception& error) {
    throw EFormDamaged(error.what());
  }
  form.CreateHandle();
}

void ReadFormResource(TForm& form, const std::string& resourceName) {
  HRSRC info = FindResourceA(nullptr, resourceName.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EFormDamaged("there is no resource " + resourceName);
  ReadFormData(form, data, SizeofResource(nullptr, info));
}

std::string FormResourceName(const TForm& form) {
  std::string name = form.ClassName();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

// TApplication

TApplication::~TApplication() {
  DestroyForms();
  if (FHandle) DestroyWindow(FHandle);
}

void TApplication::Initialize() {
  RestrictDllSearch();
  const INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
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
    result = ::MessageBoxA(Handle(), text.c_str(), caption.c_str(), flags);
  }
  // The box gave the activation back to its owner; the window that had it gets it again.
  if (active && IsWindow(active) && IsWindowEnabled(active)) SetActiveWindow(active);
  return result;
}

void TApplication::HandleException(const std::exception& error) noexcept {
  try {
    ShowMessageBox(ErrorBoxText(error.what()), FTitle, MB_OK | MB_ICONERROR);
  } catch (...) {
    // Not even the error box could be shown; the program goes on without it.
  }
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
    case WM_CLOSE:
      if (FMainForm) FMainForm->Close();
      return 0;
    case WM_NCDESTROY:
      FHandle = nullptr;
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterControls() {
  TClassRegistry::Register<TForm>();
  TClassRegistry::Register<TImage>();
  TClassRegistry::Register<TBevel>();
  TClassRegistry::Register<TLabel>();
  TClassRegistry::Register<TBitBtn>();
  TClassRegistry::Register<TRichEdit>();
  TClassRegistry::Register<TProgressBar>();
  TClassRegistry::Register<TOpenDialog>();
}
