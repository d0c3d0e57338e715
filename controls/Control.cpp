/*
 * Keeps a control's design bounds, visibility, enabled state and caption, and copies each change
 * into its window once CreateHandle has made one; before that, only the fields change. Bounds are
 * stored at the design's resolution and scaled to the parent's pixels per inch. A control can only
 * be placed on a windowed control that has no parent, which lists it. TGraphicControl paints a
 * window of its own class and leaves the mouse to the form. TWinControl makes a system window of
 * the class that its subclass names.
 */
#include "Control.h"

#include <algorithm>

#include "DeviceContexts.h"
#include "Errors.h"
#include "Resolution.h"

// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// When ReleaseControls has already cleared FParent, only the window goes here.
TControl::~TControl() {
  DestroyHandle();
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParentComponent(TComponent* parent) {
  auto* windowed = dynamic_cast<TWinControl*>(parent);
  // Only a TWinControl without a parent takes controls, so controls never nest; any other parent
  // raises EFilerError.
  if (!windowed || windowed->Parent()) {
    throw EFilerError(std::string("A ") + ClassName() + " can only be placed on a form");
  }
  FParent = windowed;
  windowed->AddControl(this);
}

void TControl::Published(TPropertyVisitor& v) {
  v.Integer("Left", FLeft, std::nullopt);
  v.Integer("Top", FTop, std::nullopt);
  v.Integer("Width", FWidth, std::nullopt);
  v.Integer("Height", FHeight, std::nullopt);
  v.Boolean("Visible", FVisible, true);
  v.Boolean("Enabled", FEnabled, true);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  UpdateBounds();
}

int TControl::PixelsPerInch() const {
  return FParent ? FParent->PixelsPerInch() : kDesignPixelsPerInch;
}

int TControl::Scaled(int length) const {
  return ScaleToResolution(length, PixelsPerInch());
}

RECT TControl::BoundsOnWindow() {
  // Scaling the edges rather than the width and height means two controls that meet at design
  // resolution still meet after rounding. A ContentSize, when there is one, replaces the size and
  // keeps the top-left corner.
  RECT bounds = {Scaled(FLeft), Scaled(FTop), Scaled(FLeft + FWidth), Scaled(FTop + FHeight)};
  if (const std::optional<SIZE> content = ContentSize()) {
    bounds.right = bounds.left + content->cx;
    bounds.bottom = bounds.top + content->cy;
  }
  return bounds;
}

void TControl::UpdateBounds() {
  if (!FHandle) return;
  const RECT bounds = BoundsOnWindow();
  SetWindowPos(FHandle, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TControl::SetVisible(bool visible) {
  FVisible = visible;
  if (!FHandle) return;
  // The focus moves on before the window hides or is disabled, so it never stays on a window that
  // cannot take input.
  if (!visible) PassFocusOn();
  ShowWindow(FHandle, visible ? SW_SHOWNA : SW_HIDE);
}

void TControl::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (!FHandle) return;
  if (!enabled) PassFocusOn();
  // A graphic control only looks disabled; its window never takes input anyway.
  if (IsWindowed()) {
    EnableWindow(FHandle, enabled);
  } else {
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

void TControl::SetCaption(const std::string& caption) {
  FCaption = caption;
  if (!FHandle) return;
  SetWindowTextA(FHandle, caption.c_str());
  // The caption can change the window's ContentSize, so the bounds are applied again.
  UpdateBounds();
}

void TControl::Repaint() {
  if (!FHandle) return;
  InvalidateRect(FHandle, nullptr, TRUE);
  UpdateWindow(FHandle);
  // What the control uncovered when it shrank belongs to the form.
  UpdateWindow(FParent->Handle());
}

void TControl::CreateHandle(int id) {
  const RECT bounds = BoundsOnWindow();
  // Every control is a group of its own, so that the arrow keys of the dialog keyboard
  // handling never carry the focus to a control that is no tab stop.
  FHandle = CreateWindowHandle(WS_CHILD | WS_CLIPSIBLINGS | WS_GROUP | (FVisible ? WS_VISIBLE : 0),
                               bounds, id);
  HandleCreated();
}

void TControl::DestroyHandle() {
  if (!FHandle) return;
  HWND window = FHandle;
  // The handle is cleared before DestroyWindow, so messages sent during the destruction see no
  // window, and a second call does nothing.
  FHandle = nullptr;
  DestroyWindow(window);
}

void TControl::PassFocusOn() {
  // With wParam 0 and lParam FALSE, WM_NEXTDLGCTL moves the parent's focus to its next tab-stop
  // control.
  if (GetFocus() == FHandle) SendMessageA(FParent->Handle(), WM_NEXTDLGCTL, 0, FALSE);
}

HFONT TControl::ParentFontHandle() const {
  return FParent->Font().Handle(FParent->PixelsPerInch());
}

void TControl::FillWithParentColor(HDC dc) const {
  RECT client;
  GetClientRect(FHandle, &client);
  FillRect(dc, &client, FParent->BackgroundBrush());
}

// TGraphicControl

TGraphicControl::~TGraphicControl() {
  // The window goes while this object can still answer its messages.
  DestroyHandle();
}

HWND TGraphicControl::CreateWindowHandle(DWORD style, const RECT& bounds, int id) {
  return CreateHandlerWindow(*this, ClassName(), 0, FCaption.c_str(), style, bounds,
                             Parent()->Handle(), id);
}

LRESULT TGraphicControl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      TPaintScope paint(window);
      Paint(paint.DC());
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // Paint covers every pixel
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the mouse belongs to the form
    case WM_NCDESTROY:
      ForgetHandle();
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// TWinControl

TWinControl::TWinControl(TComponent* AOwner, bool tabStopByDefault)
    : TControl(AOwner), FTabStopByDefault(tabStopByDefault), FTabStop(tabStopByDefault) {}

void TWinControl::Published(TPropertyVisitor& v) {
  TControl::Published(v);
  v.Integer("TabOrder", FTabOrder, -1);
  v.Boolean("TabStop", FTabStop, FTabStopByDefault);
}

void TWinControl::LayOutControls() {
  for (TControl* control : FControls) {
    // Each control hears of the new resolution before its bounds are scaled again.
    control->ResolutionChanged();
    control->UpdateBounds();
  }
}

void TWinControl::RecolorControls() {
  for (TControl* control : FControls) {
    // A control without a window has no colours to update.
    if (control->Handle()) control->ColorsChanged();
  }
}

void TWinControl::ReleaseControls() {
  for (TControl* control : FControls) {
    control->DestroyHandle();
    // With FParent cleared, the control's destructor no longer calls RemoveControl on this parent;
    // FControls still lists it.
    control->FParent = nullptr;
  }
}

void TWinControl::RemoveControl(TControl* control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
}

HWND TWinControl::CreateWindowHandle(DWORD style, const RECT& bounds, int id) {
  // The WS_CHILD group style from CreateHandle is joined by the subclass's style, WS_TABSTOP and
  // WS_DISABLED, so the window starts out matching the fields.
  style |= WindowStyle() | (FTabStop ? WS_TABSTOP : 0) | (FEnabled ? 0 : WS_DISABLED);
  HWND window = CreateWindowExA(
      WindowExStyle(), WindowClass(), FCaption.c_str(), style, bounds.left, bounds.top,
      bounds.right - bounds.left, bounds.bottom - bounds.top, Parent()->Handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  if (!window) throw Exception(std::string("Cannot create the window of a ") + ClassName());
  return window;
}
