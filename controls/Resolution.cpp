#include "Resolution.h"

#include "DeviceContexts.h"
#include "SysUtils.h"

namespace {

// Functions of later Windows, looked up at run time: Windows 7 lacks them, and a
// program that imports them does not start there.
template <class F>
F User32Function(const char* name) {
  return ProcAddress<F>(GetModuleHandleA("user32.dll"), name);
}

}  // namespace

int ScaleToResolution(int value, int pixelsPerInch) {
  return MulDiv(value, pixelsPerInch, kDesignPixelsPerInch);
}

int ScaleFontHeight(int height, int pixelsPerInch) {
  // Integer division truncates towards zero, for negative heights too.
  return height * pixelsPerInch / kDesignPixelsPerInch;
}

int PixelsPerInchOf(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  TScreenDC screen;
  return GetDeviceCaps(screen.DC(), LOGPIXELSY);
}

SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, int pixelsPerInch) {
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi =
      User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  RECT frame = {0, 0, client.cx, client.cy};
  if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, pixelsPerInch)) {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}
