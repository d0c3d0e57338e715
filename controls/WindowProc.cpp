/*
 * Registers a window class whose one procedure sends each message to a TMessageHandler.
 * CreateHandlerWindow passes the handler as the creation parameter, which HandlerWindowProc stores
 * in GWLP_USERDATA on WM_NCCREATE and clears after WM_NCDESTROY. HandleBoundaryException reports
 * an error through the handler set by SetBoundaryErrorHandler, or in a message box when none is
 * set.
 */
#include "WindowProc.h"

#include <string>

#include "Errors.h"

namespace {

// Null until set; errors then go to a message box.
TBoundaryErrorHandler* ErrorHandler = nullptr;

TMessageHandler* HandlerOf(HWND window) {
  return reinterpret_cast<TMessageHandler*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT CALLBACK HandlerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_NCCREATE find no handler and go to DefWindowProcA.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  TMessageHandler* handler = HandlerOf(window);
  if (!handler) return DefWindowProcA(window, message, wParam, lParam);
  const LRESULT result =
      CallGuarded([&] { return handler->WndProc(window, message, wParam, lParam); });
  // The handler may be gone once its window is; later messages go nowhere.
  if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  return result;
}

}  // namespace

void RegisterHandlerClass(const char* className, HICON icon) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  // A class already registered is kept as it is, so the icon of a later call is ignored.
  if (GetClassInfoExA(GetModuleHandleA(nullptr), className, &windowClass)) return;
  // GetClassInfoExA may have written into the structure, so it is cleared again.
  windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = HandlerWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hIcon = icon;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className;
  if (!RegisterClassExA(&windowClass)) {
    throw Exception(std::string("Cannot register the window class ") + className);
  }
}

HWND CreateHandlerWindow(TMessageHandler& handler, const char* className, DWORD exStyle,
                         const char* text, DWORD style, const RECT& bounds, HWND parent, int id) {
  RegisterHandlerClass(className);
  HWND window = CreateWindowExA(exStyle, className, text, style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleA(nullptr), &handler);
  if (!window) throw Exception(std::string("Cannot create a window of class ") + className);
  return window;
}

void SetBoundaryErrorHandler(TBoundaryErrorHandler* handler) {
  ErrorHandler = handler;
}

void HandleBoundaryException(const std::exception& error) noexcept {
  if (ErrorHandler) {
    ErrorHandler->HandleException(error);
  } else {
    // Task-modal with no owner, so it blocks the thread's top-level windows while it is shown.
    MessageBoxA(nullptr, error.what(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
}
