#include "RichEditControl.h"

#include <richedit.h>

#include "Errors.h"
#include "Forms.h"
#include "SysUtils.h"

namespace {

constexpr const char* BorderStyleNames[] = {"bsNone", "bsSingle"};
constexpr const char* ScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

WNDPROC RichEditClassProc = nullptr;

// Leaves Tab and Enter to the dialog keyboard handling, so that Tab moves on to the
// next tab stop also from inside the text.
LRESULT CALLBACK RichEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(RichEditClassProc, window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) return result & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
  return result;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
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
  static const bool loaded = LoadSystemLibrary("msftedit.dll") != nullptr;
  if (!loaded) throw Exception("Cannot load the rich text control (msftedit.dll)");
  return "RICHEDIT50W";
}

DWORD TRichEdit::WindowStyle() const {
  DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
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
  RichEditClassProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RichEditProc)));
  // The text mode can only change while the control is empty.
  if (FPlainText) SendMessageA(window, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
  SendMessageA(window, EM_SETTARGETDEVICE, 0, FWordWrap ? 0 : 1);  // 0: wrap at the width
  ShowText();
}

void TRichEdit::ResolutionChanged() {
  ShowText();
}

void TRichEdit::ColorsChanged() {
  ShowColors();
}

void TRichEdit::ShowText() {
  HWND window = Handle();
  // The text takes the font that the control has when the text is set.
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(ParentFontHandle()), FALSE);
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(JoinLines(FLines).c_str()));
  ShowColors();
}

void TRichEdit::ShowColors() {
  HWND window = Handle();
  SendMessageA(window, EM_SETBKGNDCOLOR, 0, ColorToRGB(Parent()->ShownBackground(FColor)));
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR;
  format.crTextColor = ColorToRGB(Parent()->ShownText(Parent()->Font().Color()));
  SendMessageA(window, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}
