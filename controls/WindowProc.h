// The boundary between Win32 and the controls (used inside controls/ only): windows
// of our own classes hand their messages to a C++ object, and no exception ever
// unwinds through a Win32 frame; it ends at the boundary in the error display that the
// application installs.
#pragma once

#include <windows.h>

#include <exception>
#include <stdexcept>

// Handles the messages of a window of one of our own window classes.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  virtual LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Registers, once, a window class whose windows send their messages to the handler
// they were created for. An icon given here is the class icon.
void RegisterHandlerClass(const char* className, HICON icon = nullptr);

// Creates a window of such a class; raises Exception when the system refuses.
HWND CreateHandlerWindow(TMessageHandler& handler, const char* className, DWORD exStyle,
                         const char* text, DWORD style, const RECT& bounds, HWND parent,
                         int id = 0);

// Shows the errors that reach a boundary.
class TBoundaryErrorHandler {
 public:
  virtual ~TBoundaryErrorHandler() = default;
  virtual void HandleException(const std::exception& error) noexcept = 0;
};

// Installs the handler of the errors that reach a boundary (the application installs
// itself); null puts back the default, a system error box with the error's text.
void SetBoundaryErrorHandler(TBoundaryErrorHandler* handler);

// Shows an exception that reached a boundary through the installed handler; never throws.
void HandleBoundaryException(const std::exception& error) noexcept;

// Runs code that answers a message or a callback; an exception stops here.
template <class Code>
LRESULT CallGuarded(Code&& code) noexcept {
  try {
    return code();
  } catch (const std::exception& error) {
    HandleBoundaryException(error);
  } catch (...) {
    HandleBoundaryException(std::runtime_error("Unknown error"));
  }
  return 0;
}
