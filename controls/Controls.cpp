/*
 * Implements the control bases and the concrete controls of a form. TControl keeps the design's
 * box and flags and mirrors each change into its window once CreateHandle has made it; the
 * subclass makes that window in CreateWindowHandle and gives it its settings in HandleCreated.
 * Graphic controls (image, bevel, label) get a window whose procedure paints through Paint and
 * lets the mouse through to the form. Windowed controls (bitmap button, rich edit, progress bar)
 * are system windows whose class and styles come from WindowClass, WindowStyle and WindowExStyle.
 * Painting and measuring use small scopes that give back device contexts and selected objects when
 * they end.
 */
#include "Controls.h"

#include <richedit.h>

#include <algorithm>

#include "Forms.h"

namespace {

// Names of the enumerations as the form stream spells them, in the order of their values.
const TIdentNames BevelShapeNames = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                     "bsLeftLine", "bsRightLine", "bsSpacer"};
const TIdentNames BevelStyleNames = {"bsLowered", "bsRaised"};
const TIdentNames BorderStyleNames = {"bsNone", "bsSingle"};
const TIdentNames ScrollStyleNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

// Brackets BeginPaint and EndPaint, also when painting raises.
class TPaintScope {
 public:
  explicit TPaintScope(HWND window) : FWindow(window) { FDC = BeginPaint(window, &FPaint); }
  ~TPaintScope() { EndPaint(FWindow, &FPaint); }
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
  HDC DC() const { return FDC; }

 private:
  HWND FWindow;
  PAINTSTRUCT FPaint;
  HDC FDC;
};

// The screen's device context for the life of the scope.
class TScreenDC {
 public:
  TScreenDC() : FDC(GetDC(nullptr)) {}
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC DC() const { return FDC; }

 private:
  HDC FDC;
};

// Selects a GDI object into a device context for the life of the scope.
class TSelectScope {
 public:
  // Keeps the object that was selected before, so that the destructor can select it back.
  TSelectScope(HDC dc, HGDIOBJ object) : FDC(dc), FOld(SelectObject(dc, object)) {}
  ~TSelectScope() { SelectObject(FDC, FOld); }
  TSelectScope(const TSelectScope&) = delete;
  TSelectScope& operator=(const TSelectScope&) = delete;

 private:
  HDC FDC;
  HGDIOBJ FOld;
};

// A 0 to 255 brightness as a weighted sum of the three colour bytes (weights 30, 59 and 11 out of
// 100); white 0xFFFFFF gives 25500 / 100 = 255.
int Luminance(uint32_t pixel) {
  return (((pixel >> 16) & 0xFF) * 30 + ((pixel >> 8) & 0xFF) * 59 + (pixel & 0xFF) * 11) / 100;
}

}  // namespace

// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// The window goes first, and then the control leaves its parent's list, so that the parent never
// keeps a pointer to a freed control.
TControl::~TControl() {
  DestroyHandle();
  if (FParent) FParent->RemoveControl(this);
}

// A null parent or any parent that is not a TForm fails the cast and raises EFilerError with the
// class name; otherwise the control joins the end of the form's list, in the order of creation.
void TControl::SetParentComponent(TComponent* parent) {
  auto* form = dynamic_cast<TForm*>(parent);
  if (!form) throw EFilerError(std::string("A ") + ClassName() + " can only be placed on a form");
  FParent = form;
  form->AddControl(this);
}

// The four edges have no default value; Visible and Enabled default to true.
void TControl::Published(TPropertyVisitor& v) {
  v.Integer("Left", FLeft, std::nullopt);
  v.Integer("Top", FTop, std::nullopt);
  v.Integer("Width", FWidth, std::nullopt);
  v.Integer("Height", FHeight, std::nullopt);
  v.Boolean("Visible", FVisible, true);
  v.Boolean("Enabled", FEnabled, true);
}

// Stores the design box; with a window, it is moved and sized from these fields without changing
// the z-order or activating it.
void TControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FHandle) {
    SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The field is set even without a window, so that CreateHandle shows or hides it from the start.
void TControl::SetVisible(bool visible) {
  FVisible = visible;
  if (!FHandle) return;
  // The focus is handed on before the window hides; SW_SHOWNA shows it again without activating
  // it.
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
    // Repainting lets Paint draw the disabled look, as TLabel does with the grey text colour.
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

void TControl::SetCaption(const std::string& caption) {
  FCaption = caption;
  if (!FHandle) return;
  SetWindowTextA(FHandle, caption.c_str());
  // AdjustSize may change FWidth and FHeight for a control that follows its content, and the
  // window then takes the new size.
  AdjustSize();
  SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TControl::Repaint() {
  if (!FHandle) return;
  InvalidateRect(FHandle, nullptr, TRUE);
  // UpdateWindow sends the paint message at once instead of waiting for the message loop.
  UpdateWindow(FHandle);
  // What the control uncovered when it shrank belongs to the form.
  UpdateWindow(FParent->Handle());
}

void TControl::CreateHandle(int id) {
  // Sized to the content before the bounds are taken, so that the window is made at its final
  // size.
  AdjustSize();
  const RECT bounds = {FLeft, FTop, FLeft + FWidth, FTop + FHeight};
  // Every control is a group of its own, so that the arrow keys of the dialog keyboard
  // handling never carry the focus to a control that is no tab stop.
  FHandle = CreateWindowHandle(WS_CHILD | WS_CLIPSIBLINGS | WS_GROUP | (FVisible ? WS_VISIBLE : 0),
                               bounds, id);
  // Runs after FHandle is set, since the settings are sent to Handle().
  HandleCreated();
}

void TControl::DestroyHandle() {
  // FHandle is cleared before DestroyWindow, so that messages sent while the window goes see no
  // handle, and a second call returns at once.
  if (!FHandle) return;
  HWND window = FHandle;
  FHandle = nullptr;
  DestroyWindow(window);
}

void TControl::PassFocusOn() {
  // Only the control that has the focus passes it; WM_NEXTDLGCTL with 0 and FALSE moves it to the
  // form's next tab stop.
  if (GetFocus() == FHandle) SendMessageA(FParent->Handle(), WM_NEXTDLGCTL, 0, FALSE);
}

HFONT TControl::ParentFontHandle() const {
  return FParent->Font().Handle();
}

void TControl::FillWithParentColor(HDC dc) const {
  RECT client;
  GetClientRect(FHandle, &client);
  // Covers the whole client area with the brush of the parent's background; painters call it
  // before drawing on top.
  FillRect(dc, &client, FParent->BackgroundBrush());
}

// TGraphicControl

TGraphicControl::~TGraphicControl() {
  // The window goes while this object can still answer its messages.
  DestroyHandle();
}

// The window's class is named by the class name, its procedure is WndProc, and its parent is the
// parent control's window.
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
      // Skipping the default erase keeps the window from being blanked before Paint draws it.
      return 1;  // Paint covers every pixel
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the mouse belongs to the form
    case WM_NCDESTROY:
      // The window is gone, so the object drops its handle before the default processing.
      ForgetHandle();
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// TWinControl

TWinControl::TWinControl(TComponent* AOwner, bool tabStopByDefault)
    : TControl(AOwner), FTabStopByDefault(tabStopByDefault), FTabStop(tabStopByDefault) {}

// The TabStop default is the one the subclass gave, so a stream that leaves it out keeps that
// default.
void TWinControl::Published(TPropertyVisitor& v) {
  TControl::Published(v);
  v.Integer("TabOrder", FTabOrder, -1);
  v.Boolean("TabStop", FTabStop, FTabStopByDefault);
}

HWND TWinControl::CreateWindowHandle(DWORD style, const RECT& bounds, int id) {
  // The base bits from CreateHandle gain the subclass's styles, WS_TABSTOP when TabStop is set and
  // WS_DISABLED when Enabled is false.
  style |= WindowStyle() | (FTabStop ? WS_TABSTOP : 0) | (FEnabled ? 0 : WS_DISABLED);
  HWND window = CreateWindowExA(
      WindowExStyle(), WindowClass(), FCaption.c_str(), style, bounds.left, bounds.top,
      bounds.right - bounds.left, bounds.bottom - bounds.top, Parent()->Handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  // A failed creation raises Exception naming the class instead of leaving a null handle.
  if (!window) throw Exception(std::string("Cannot create the window of a ") + ClassName());
  return window;
}

// TImage

void TImage::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Boolean("AutoSize", FAutoSize, false);
  v.Object("Picture", FPicture);
}

void TImage::AdjustSize() {
  // Only an AutoSize image with a picture takes the picture's size; an empty picture keeps the
  // design box.
  if (!FAutoSize || FPicture.Empty()) return;
  FWidth = FPicture.Width();
  FHeight = FPicture.Height();
}

void TImage::Paint(HDC dc) {
  FPicture.Draw(dc, 0, 0);
  // The picture's area is left out of the clip, so that the fill only paints what the picture does
  // not cover: a 100 by 50 window with a 32 by 32 picture gets the rest filled.
  ExcludeClipRect(dc, 0, 0, FPicture.Width(), FPicture.Height());
  FillWithParentColor(dc);
}

// TBevel

void TBevel::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Enum<TBevelShape>("Shape", FShape, BevelShapeNames, TBevelShape::bsBox);
  v.Enum<TBevelStyle>("Style", FStyle, BevelStyleNames, TBevelStyle::bsLowered);
}

void TBevel::Paint(HDC dc) {
  FillWithParentColor(dc);
  RECT box;
  GetClientRect(Handle(), &box);
  const bool lowered = FStyle == TBevelStyle::bsLowered;
  // An etched line is a shadow line beside a highlight line; a bump is the reverse.
  const UINT line = lowered ? EDGE_ETCHED : EDGE_BUMP;
  switch (FShape) {
    case TBevelShape::bsBox:
      // The box uses a single sunken or raised border, where the other shapes use the double
      // etched or bump edge on one or all sides.
      DrawEdge(dc, &box, lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      break;
    case TBevelShape::bsFrame:
      DrawEdge(dc, &box, line, BF_RECT);
      break;
    case TBevelShape::bsTopLine:
      DrawEdge(dc, &box, line, BF_TOP);
      break;
    case TBevelShape::bsBottomLine:
      DrawEdge(dc, &box, line, BF_BOTTOM);
      break;
    case TBevelShape::bsLeftLine:
      DrawEdge(dc, &box, line, BF_LEFT);
      break;
    case TBevelShape::bsRightLine:
      DrawEdge(dc, &box, line, BF_RIGHT);
      break;
    // A spacer only shows the parent's background.
    case TBevelShape::bsSpacer:
      break;
  }
}

// TLabel

void TLabel::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Boolean("AutoSize", FAutoSize, true);
  v.String("Caption", FCaption);
  v.Object("Font", FFont);
  v.Boolean("ParentFont", FParentFont, true);
}

HFONT TLabel::FontHandle() {
  // With ParentFont the label shows the form's font, otherwise its own.
  return FParentFont ? ParentFontHandle() : FFont.Handle();
}

void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  TScreenDC screen;
  // Measured on the screen's context with the label's font selected, so that the size matches what
  // Paint draws.
  TSelectScope font(screen.DC(), FontHandle());
  // An empty caption keeps the height of a line.
  const std::string text = FCaption.empty() ? " " : FCaption;
  RECT extent = {0, 0, 0, 0};
  // DT_CALCRECT only measures: from the empty rectangle, right becomes the widest line and bottom
  // the height of all lines.
  DrawTextA(screen.DC(), text.c_str(), -1, &extent, DT_CALCRECT | DT_EXPANDTABS);
  FWidth = extent.right;
  FHeight = extent.bottom;
}

void TLabel::Paint(HDC dc) {
  FillWithParentColor(dc);
  RECT client;
  GetClientRect(Handle(), &client);
  const TColor color = FParentFont ? Parent()->Font().Color() : FFont.Color();
  SetTextColor(dc, FEnabled ? ColorToRGB(color) : GetSysColor(COLOR_GRAYTEXT));
  // The background is already filled, so the text is drawn without a box behind it.
  SetBkMode(dc, TRANSPARENT);
  TSelectScope font(dc, FontHandle());
  DrawTextA(dc, FCaption.c_str(), -1, &client, DT_EXPANDTABS);
}

// TBitBtn

void TBitBtn::Published(TPropertyVisitor& v) {
  TWinControl::Published(v);
  v.String("Caption", FCaption);
  v.Object("Glyph", FGlyph);
  v.Integer("Spacing", FSpacing, 4);
  v.Event("OnClick", OnClick);
}

void TBitBtn::Click() {
  if (OnClick) OnClick(this);
}

void TBitBtn::Command(WORD code) {
  // Only BN_CLICKED fires OnClick; other notifications are dropped.
  if (code == BN_CLICKED) Click();
}

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  const int width = item.rcItem.right - item.rcItem.left;
  const int height = item.rcItem.bottom - item.rcItem.top;
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool focused = item.itemState & ODS_FOCUS;
  const bool disabled = item.itemState & ODS_DISABLED;
  // Drawn off-screen first: the glyph is put in pixel by pixel.
  TDibCanvas canvas(width, height);
  HDC dc = canvas.DC();
  RECT frame = {0, 0, width, height};
  FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
  if (focused) {
    // The focused button is the one Enter presses: it gets the default button's outline.
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
    // The push frame is drawn inside the one-pixel outline.
    InflateRect(&frame, -1, -1);
  }
  if (pressed) {
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
  }

  TSelectScope font(dc, ParentFontHandle());
  RECT text = {0, 0, 0, 0};
  if (!FCaption.empty()) DrawTextA(dc, FCaption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
  const int glyphWidth = FGlyph.Width();
  // The gap is only kept when there is both a glyph and a caption, and a negative Spacing counts
  // as 0.
  const int gap = glyphWidth && text.right ? std::max(FSpacing, 0) : 0;
  const int shift = pressed ? 1 : 0;
  // Centres glyph, gap and caption together, with 1 more when pressed: width 75, glyph 16, gap 4
  // and caption 40 give (75 - 60 + 1) / 2 = 8, and the caption starts at 8 + 16 + 4 = 28.
  const int left = (width - (glyphWidth + gap + text.right) + 1) / 2 + shift;
  OffsetRect(&text, left + glyphWidth + gap, (height - text.bottom + 1) / 2 + shift);
  SetBkMode(dc, TRANSPARENT);
  if (disabled) {
    // Engraved: a highlight copy one pixel down and right, the shadow copy on top.
    RECT highlight = text;
    OffsetRect(&highlight, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, FCaption.c_str(), -1, &highlight, DT_SINGLELINE);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  DrawTextA(dc, FCaption.c_str(), -1, &text, DT_SINGLELINE);
  DrawGlyph(canvas, left, (height - FGlyph.Height() + 1) / 2 + shift, disabled);
  if (focused) {
    RECT focus = {0, 0, width, height};
    InflateRect(&focus, -4, -4);
    // Fixes the colours the dotted rectangle is drawn with, instead of the caption colour left in
    // the context.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
  // The finished picture is copied to the button's place in the context that the form's
  // WM_DRAWITEM gave.
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
}

void TBitBtn::DrawGlyph(TDibCanvas& canvas, int x, int y, bool disabled) {
  if (FGlyph.Empty()) return;
  const std::vector<uint32_t> glyph = FGlyph.Pixels();
  const int width = FGlyph.Width();
  const int height = FGlyph.Height();
  // The colour of the first pixel of the last row counts as transparent, and pixels of that colour
  // are never drawn.
  const uint32_t transparent = glyph[(height - 1) * width];
  uint32_t* target = canvas.Pixels();
  // Clips to the canvas, so that a glyph larger than the button or moved by the pressed shift
  // never writes outside the pixels.
  const auto put = [&](int px, int py, uint32_t pixel) {
    if (px >= 0 && py >= 0 && px < canvas.Width() && py < canvas.Height()) {
      target[py * canvas.Width() + px] = pixel;
    }
  };
  if (!disabled) {
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint32_t pixel = glyph[row * width + col];
        if (pixel != transparent) put(x + col, y + row, pixel);
      }
    }
    return;
  }
  // Disabled: the dark parts of the glyph, engraved like the caption.
  const uint32_t colors[2] = {RGBToPixel(GetSysColor(COLOR_BTNHIGHLIGHT)),
                              RGBToPixel(GetSysColor(COLOR_BTNSHADOW))};
  // The highlight pass at one pixel down and right comes first, so that the shadow pass covers it;
  // a dark pixel such as 0x808080 (brightness 128) is drawn, 0xC0C0C0 (brightness 192) is not.
  for (int pass = 0; pass < 2; ++pass) {
    const int offset = pass == 0 ? 1 : 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint32_t pixel = glyph[row * width + col];
        if (pixel != transparent && Luminance(pixel) < 192) {
          put(x + col + offset, y + row + offset, colors[pass]);
        }
      }
    }
  }
}

// TRichEdit

namespace {

// The procedure that RichEditProc hands every message on to, taken when the window is subclassed.
WNDPROC RichEditClassProc = nullptr;

// Leaves Tab and Enter to the dialog keyboard handling, so that Tab moves on to the
// next tab stop also from inside the text.
LRESULT CALLBACK RichEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Called with the wide function, since the subclass was set with SetWindowLongPtrW.
  const LRESULT result = CallWindowProcW(RichEditClassProc, window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
  return result;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Lines are joined with CR LF between them and none after the last: {"a", "b"} gives "a\r\nb",
  // and no lines give an empty text.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

}  // namespace

void TRichEdit::Published(TPropertyVisitor& v) {
  TWinControl::Published(v);
  v.Enum<TBorderStyle>("BorderStyle", FBorderStyle, BorderStyleNames, TBorderStyle::bsSingle);
  v.Integer("Color", FColor, clWindow);
  v.Strings("Lines", FLines);
  v.Boolean("PlainText", FPlainText, false);
  v.Boolean("ReadOnly", FReadOnly, false);
  v.Enum<TScrollStyle>("ScrollBars", FScrollBars, ScrollStyleNames, TScrollStyle::ssNone);
  v.Boolean("WordWrap", FWordWrap, true);
}

const char* TRichEdit::WindowClass() const {
  // By its full path: a library of the same name beside the program or in the current
  // folder is never loaded.
  static const bool loaded = [] {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // 0 means the call failed, and a length of MAX_PATH or more means the folder did not fit the
    // buffer.
    if (length == 0 || length >= MAX_PATH) return false;
    return LoadLibraryA((std::string(folder) + "\\msftedit.dll").c_str()) != nullptr;
  }();
  // Raises on every call while the library is not loaded, so no window is made with an unknown
  // class.
  if (!loaded) throw Exception("Cannot load the rich text control (msftedit.dll)");
  return "RICHEDIT50W";
}

DWORD TRichEdit::WindowStyle() const {
  DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
  // Without word wrap the text scrolls sideways instead of breaking at the width.
  if (!FWordWrap) style |= ES_AUTOHSCROLL;
  if (FReadOnly) style |= ES_READONLY;
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth) {
    style |= WS_HSCROLL;
  }
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth) {
    style |= WS_VSCROLL;
  }
  return style;
}

DWORD TRichEdit::WindowExStyle() const {
  return FBorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0;
}

void TRichEdit::HandleCreated() {
  HWND window = Handle();
  // Subclasses the window so that RichEditProc sees its messages first.
  RichEditClassProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RichEditProc)));
  // The text mode can only change while the control is empty.
  if (FPlainText) SendMessageA(window, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
  // FALSE: the window is not repainted now, as it is painted when it is first shown.
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(ParentFontHandle()), FALSE);
  SendMessageA(window, EM_SETBKGNDCOLOR, 0, ColorToRGB(FColor));
  // A nonzero line width with no device turns wrapping off.
  SendMessageA(window, EM_SETTARGETDEVICE, 0, FWordWrap ? 0 : 1);  // 0: wrap at the width
  // The joined string lives until the call returns.
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(JoinLines(FLines).c_str()));
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  format.crTextColor = ColorToRGB(Parent()->Font().Color());
  // Set after the text, and with SCF_ALL for all of it, so that the whole text takes the colour of
  // the form's font.
  SendMessageA(window, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// TProgressBar

void TProgressBar::Published(TPropertyVisitor& v) {
  TWinControl::Published(v);
  v.Integer("Max", FMax, 100);
  v.Integer("Min", FMin, 0);
  v.Integer("Position", FPosition, 0);
}

void TProgressBar::HandleCreated() {
  // The range goes first, so that the position is taken within it.
  SendMessageA(Handle(), PBM_SETRANGE32, FMin, FMax);
  SendMessageA(Handle(), PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetPosition(int position) {
  // The upper bound is never below Min, as std::clamp requires: Min 0, Max 100 turns 150 into 100,
  // and Min 10, Max 5 keeps any position at 10.
  FPosition = std::clamp(position, FMin, std::max(FMin, FMax));
  if (!Handle()) return;
  SendMessageA(Handle(), PBM_SETPOS, FPosition, 0);
  // Paints the new position now, as a caller may go on working without pumping messages.
  UpdateWindow(Handle());
}
