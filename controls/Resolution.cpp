/*
 * Finds a window's resolution, its frame size and the work area near it. User32 functions that
 * only later Windows has are looked up at run time; where they are missing, the system-wide calls
 * or the screen's values are used. ScaleFrameWithMonitor asks for a scaled frame only under
 * per-monitor awareness of version 1. Tests can swap that call with SetEnableNonClientDpiScaling.
 */
#include "Resolution.h"

#include "DeviceContexts.h"
#include "SysUtils.h"

namespace {

// Functions of later Windows, looked up at run time: Windows 7 lacks them, and a
// program that imports them does not start there.
template <class F>
F User32Function(const char* name) {
  // Uses user32.dll, which the process has already loaded, and never loads it. Callers treat a
  // null result as a missing function.
  return ProcAddress<F>(GetModuleHandleA("user32.dll"), name);
}

// Looked up once, when the program starts; tests may replace it later.
TEnableNonClientDpiScaling NonClientScaling =
    User32Function<TEnableNonClientDpiScaling>("EnableNonClientDpiScaling");

// Whether the calling thread makes windows aware of each monitor's resolution as Windows
// 10 1607 does (version 1), where the frame is not scaled unless the window asks.
bool ThreadIsPerMonitorAwareV1() {
  using TGetThreadDpiAwarenessContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using TAreDpiAwarenessContextsEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  static const auto threadContext =
      User32Function<TGetThreadDpiAwarenessContext>("GetThreadDpiAwarenessContext");
  static const auto equal =
      User32Function<TAreDpiAwarenessContextsEqual>("AreDpiAwarenessContextsEqual");
  // Both functions must exist; otherwise the thread is taken as not per-monitor aware.
  return threadContext && equal && equal(threadContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

}  // namespace

int PixelsPerInchOf(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (getDpiForWindow) {
    // A result of 0 falls back to the screen's vertical resolution, as when the function is
    // missing.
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
  // Without the per-resolution call, or when it fails, the frame is measured at the system's
  // resolution.
  if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, pixelsPerInch)) {
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  // A 100 x 50 client adjusted to -8, -31, 108, 58 gives a window of 116 x 89.
  return {frame.right - frame.left, frame.bottom - frame.top};
}

TExtent FrameOf(HWND window) {
  RECT frame = {}, client = {};
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  // The client rectangle starts at 0, 0, so its right and bottom are its width and height.
  return {frame.right - frame.left - client.right, frame.bottom - frame.top - client.bottom};
}

TArea WorkAreaNearest(const RECT& rect) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) {
    // Without monitor information, the primary screen's work area is used.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  }
  const RECT& work = monitor.rcWork;
  return {work.left, work.top, work.right, work.bottom};
}

void ScaleFrameWithMonitor(HWND window) {
  if (NonClientScaling && ThreadIsPerMonitorAwareV1()) NonClientScaling(window);
}

TEnableNonClientDpiScaling SetEnableNonClientDpiScaling(TEnableNonClientDpiScaling function) {
  const TEnableNonClientDpiScaling before = NonClientScaling;
  NonClientScaling = function;
  return before;
}
