#include "Forms.h"

#include <algorithm>

#include "ColorContrast.h"

namespace {

constexpr const char* FormBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                                "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr const char* BorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
constexpr const char* PositionNames[] = {
    "poDesigned",     "poDefault",       "poDefaultPosOnly", "poDefaultSizeOnly",
    "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};

// Windowed controls are numbered from here; 1 and 2 are the dialog keys' IDOK and IDCANCEL.
constexpr int kFirstControlId = 100;

HCURSOR CursorHandle(TCursor cursor) {
  return LoadCursorA(nullptr, cursor == TCursor::crHourGlass ? IDC_WAIT : IDC_ARROW);
}

HWND OwnerOfForms = nullptr;

bool HighContrastOn() {
  HIGHCONTRASTA contrast = {sizeof contrast, 0, nullptr};
  return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

TRgb RgbOf(COLORREF color) {
  return {GetRValue(color), GetGValue(color), GetBValue(color)};
}

}  // namespace

void SetFormOwnerWindow(HWND owner) {
  OwnerOfForms = owner;
}

HWND FormOwnerWindow() {
  return OwnerOfForms;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, false) {}

TForm::~TForm() {
  // The controls outlive this destructor (TComponent frees them afterwards).
  ReleaseControls();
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
  // Positions, sizes and font heights are pixels at 96 pixels per inch, shown at the
  // window's resolution as they are; the form keeps the setting but never lays itself out
  // anew from the metrics of its font.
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

bool TForm::Centred() const {
  switch (FPosition) {
    case TPosition::poDesigned:
    case TPosition::poDefault:
    case TPosition::poDefaultPosOnly:
    case TPosition::poDefaultSizeOnly:
      return false;
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter:
      break;
  }
  // Every centred position centres in the work area of the window's monitor: there is no
  // other form to centre on.
  return true;
}

POINT TForm::InitialOrigin(int width, int height) const {
  // Centred on the main monitor, which then gives the resolution and the work area.
  if (Centred()) {
    return {(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
            (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
  }
  if (FPosition == TPosition::poDefault || FPosition == TPosition::poDefaultPosOnly) {
    return {CW_USEDEFAULT, CW_USEDEFAULT};
  }
  return {FLeft, FTop};
}

SIZE TForm::WindowSizeAt(int pixelsPerInch) const {
  DWORD style, exStyle;
  FrameStyle(style, exStyle);
  const SIZE client = {ScaleToResolution(FClientWidth, pixelsPerInch),
                       ScaleToResolution(FClientHeight, pixelsPerInch)};
  return WindowSizeFor(client, style, exStyle, pixelsPerInch);
}

TWindowFit TForm::FitOnMonitor(int monitorPixelsPerInch, const RECT& nearTo, TExtent frame) const {
  return FitWindow({FClientWidth, FClientHeight}, frame, WorkAreaNearest(nearTo),
                   monitorPixelsPerInch);
}

TWindowFit TForm::FitOnMonitor(int monitorPixelsPerInch, const RECT& nearTo) const {
  DWORD style, exStyle;
  FrameStyle(style, exStyle);
  const SIZE frame = WindowSizeFor({0, 0}, style, exStyle, monitorPixelsPerInch);
  return FitOnMonitor(monitorPixelsPerInch, nearTo, {frame.cx, frame.cy});
}

void TForm::Place(POINT origin, const TWindowFit& fit) {
  const int width = fit.Window.Right - fit.Window.Left;
  const int height = fit.Window.Bottom - fit.Window.Top;
  RECT now;
  GetWindowRect(FHandle, &now);
  if (now.left != origin.x || now.top != origin.y || now.right - now.left != width ||
      now.bottom - now.top != height) {
    SetWindowPos(FHandle, nullptr, origin.x, origin.y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The frame may measure otherwise than foreseen (under per-monitor awareness of version 1
  // where Windows does not scale it): the client area is the design's all the same.
  const TExtent client = {ScaleToResolution(FClientWidth, FPixelsPerInch),
                          ScaleToResolution(FClientHeight, FPixelsPerInch)};
  RECT area;
  GetClientRect(FHandle, &area);
  if (area.right != client.Width || area.bottom != client.Height) {
    const TExtent frame = FrameOf(FHandle);
    SetWindowPos(FHandle, nullptr, 0, 0, client.Width + frame.Width, client.Height + frame.Height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TForm::CreateHandle() {
  if (FHandle) return;
  DWORD style, exStyle;
  FrameStyle(style, exStyle);
  // Made at the design's size first: only the window knows the resolution of the monitor
  // that it is on. It is hidden, so that it moves unseen.
  const SIZE size = WindowSizeAt(kDesignPixelsPerInch);
  const POINT origin = InitialOrigin(size.cx, size.cy);
  ChooseColors();
  FOwnerWindow = OwnerOfForms;
  FHandle = CreateHandlerWindow(*this, WindowClass(), exStyle, FCaption.c_str(), style,
                                {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy},
                                FOwnerWindow);
  // At the monitor's resolution, or lower where the design would not fit the monitor's
  // work area at it; with the frame as the monitor draws it.
  RECT created;
  GetWindowRect(FHandle, &created);
  const TWindowFit fit = FitOnMonitor(PixelsPerInchOf(FHandle), created, FrameOf(FHandle));
  FPixelsPerInch = fit.PixelsPerInch;
  Place(Centred() ? POINT{fit.Window.Left, fit.Window.Top} : POINT{created.left, created.top}, fit);
  // Windowed controls first and in tab order, which the dialog keyboard handling follows;
  // the graphic controls below them.
  std::vector<TControl*> order = FControls;
  const auto rank = [](const TControl* control) {
    if (!control->IsWindowed()) return INT32_MAX;
    const int tabOrder = static_cast<const TWinControl*>(control)->TabOrder();
    return tabOrder < 0 ? INT32_MAX - 1 : tabOrder;
  };
  // A form has a handful of controls: an insertion sort keeps those of one rank in the
  // order of creation, as std::stable_sort would, at a fraction of its code.
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t j = i; j > 0 && rank(order[j]) < rank(order[j - 1]); --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  int id = kFirstControlId;
  for (TControl* control : order) {
    control->CreateHandle(id++);
    SetWindowPos(control->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TForm::LayOutAt(int pixelsPerInch) {
  FPixelsPerInch = pixelsPerInch;
  LayOutControls();
}

void TForm::ChooseColors() {
  FSystemColors = FollowsSystemColors(HighContrastOn(), RgbOf(GetSysColor(COLOR_WINDOWTEXT)),
                                      RgbOf(ColorToRGB(FColor)));
  FBrush.reset(CreateSolidBrush(ColorToRGB(ShownBackground(FColor))));
}

void TForm::ColorsChanged() {
  const TGdiObject<HBRUSH> former = std::move(FBrush);
  ChooseColors();
  RecolorControls();
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TForm::Show() {
  CreateHandle();
  ShowWindow(FHandle, SW_SHOWNORMAL);
  SetForegroundWindow(FHandle);
  UpdateWindow(FHandle);
}

void TForm::Close() {
  if (FHandle) ShowWindow(FHandle, SW_HIDE);
  TellOwner(kFormClosed);
}

void TForm::TellOwner(UINT notification) {
  if (FOwnerWindow) {
    SendMessageA(FOwnerWindow, notification, reinterpret_cast<WPARAM>(FHandle),
                 reinterpret_cast<LPARAM>(this));
  }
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

void TForm::RaiseMissing(const std::string& name) {
  throw EFilerError("The form has no " + name);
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
        TellOwner(kFormActivated);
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
      if (auto* control = dynamic_cast<TWinControl*>(ControlOf(GetFocus()))) {
        if (control->PressedByEnter()) {
          return MAKELRESULT(GetDlgCtrlID(control->Handle()), DC_HASDEFID);
        }
      }
      return 0;
    case WM_COMMAND:
      if (auto* control = dynamic_cast<TWinControl*>(ControlOf(reinterpret_cast<HWND>(lParam)))) {
        control->Command(HIWORD(wParam));
      }
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      auto* control = dynamic_cast<TWinControl*>(ControlOf(item->hwndItem));
      if (control && control->DrawItem(*item)) return TRUE;
      break;
    }
    case WM_NCCREATE:
      ScaleFrameWithMonitor(window);
      break;
    case WM_GETDPISCALEDSIZE: {
      // Windows asks before WM_DPICHANGED: the size of the design at the new resolution
      // (or at the lower one at which it fits the monitor), rather than the present size
      // stretched.
      RECT now;
      GetWindowRect(window, &now);
      const TWindowFit fit = FitOnMonitor(static_cast<int>(wParam), now);
      *reinterpret_cast<SIZE*>(lParam) = {fit.Window.Right - fit.Window.Left,
                                          fit.Window.Bottom - fit.Window.Top};
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another resolution: laid out again from the design, never
      // by scaling what was scaled before, and placed where Windows suggests; where the
      // design does not fit that monitor at its resolution, at the largest at which it
      // does, centred on the monitor.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      const int monitorPixelsPerInch = LOWORD(wParam);
      const TWindowFit fit = FitOnMonitor(monitorPixelsPerInch, suggested);
      LayOutAt(fit.PixelsPerInch);
      Place(fit.PixelsPerInch == monitorPixelsPerInch ? POINT{suggested.left, suggested.top}
                                                      : POINT{fit.Window.Left, fit.Window.Top},
            fit);
      return 0;
    }
    case WM_SYSCOLORCHANGE:
      // Sent to top-level windows only: the system's controls learn of it from here.
      for (TControl* control : FControls) {
        if (control->IsWindowed() && control->Handle()) {
          SendMessageA(control->Handle(), WM_SYSCOLORCHANGE, 0, 0);
        }
      }
      ColorsChanged();
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETHIGHCONTRAST) ColorsChanged();
      break;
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
