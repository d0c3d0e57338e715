// Driving windows from a test: finding a top-level window by its caption, reading and
// pressing message boxes (PressOkOnBox notes what a box showed and presses OK) and the
// open dialog, and a helper thread that always joins.
// Modal loops run on the test's own thread, so the driving happens on another one.
// Also what a test of a window reads and does on its own thread: texts, where a control
// stands, the size of a text, key presses and the pending messages.
#pragma once

#include <windows.h>

#include <dlgs.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace gui {

constexpr std::chrono::milliseconds kDefaultTimeout{20000};

inline std::string WindowText(HWND window) {
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// The control's rectangle in its parent's client area.
inline RECT ClientRectOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The size DrawText gives a text in a font made here, independently of the controls.
inline SIZE MeasureText(const char* face, int height, bool bold, const std::string& text) {
  HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                           0, 0, 0, face);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT rect = {0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), -1, &rect, DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return {rect.right, rect.bottom};
}

// Delivers the messages waiting for this thread's windows.
inline void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Delivers a key press to the focused control the way the message loop does.
inline void PressKey(HWND form, WPARAM key, bool shift = false) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  MSG message = {GetFocus(), WM_KEYDOWN, key, 0, 0, {0, 0}};
  if (!IsDialogMessageA(form, &message)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// The first visible top-level window with that caption (and class, unless null) of the
// given process (any process when 0).
inline HWND FindTopLevelWindow(const std::string& caption, const char* windowClass = nullptr,
                               DWORD processId = 0) {
  for (HWND window = FindWindowExA(nullptr, nullptr, windowClass, caption.c_str()); window;
       window = FindWindowExA(nullptr, window, windowClass, caption.c_str())) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (IsWindowVisible(window) && (processId == 0 || owner == processId)) return window;
  }
  return nullptr;
}

// Polls for the window until it appears; null after the timeout.
inline HWND WaitForWindow(const std::string& caption, const char* windowClass = nullptr,
                          DWORD processId = 0,
                          std::chrono::milliseconds timeout = kDefaultTimeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (HWND window = FindTopLevelWindow(caption, windowClass, processId)) return window;
    if (std::chrono::steady_clock::now() >= end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A message box (dialog class "#32770") with that caption.
inline HWND WaitForMessageBox(const std::string& caption, DWORD processId = 0,
                              std::chrono::milliseconds timeout = kDefaultTimeout) {
  return WaitForWindow(caption, "#32770", processId, timeout);
}

// The message of a message box: the text of its static control with id 0xFFFF.
inline std::string MessageBoxText(HWND box) {
  return WindowText(GetDlgItem(box, 0xFFFF));
}

// The icon a message box shows; null when it shows none.
inline HICON MessageBoxIcon(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      return reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    }
  }
  return nullptr;
}

// How many lines of its font the message of a message box is high.
inline int MessageBoxTextLines(HWND box) {
  HWND message = GetDlgItem(box, 0xFFFF);
  RECT rect;
  GetClientRect(message, &rect);
  HDC dc = GetDC(message);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(message, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(message, dc);
  return rect.bottom / metrics.tmHeight;
}

// How many buttons a message box shows.
inline int MessageBoxButtons(HWND box) {
  int count = 0;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[16];
    GetClassNameA(child, className, sizeof className);
    count += lstrcmpiA(className, "Button") == 0 && IsWindowVisible(child);
  }
  return count;
}

// Presses a dialog's button as a click would, without waiting for the dialog.
inline void PressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Cancels every dialog and message box of the process that is still up, so that a test
// that missed one ends instead of hanging in its modal loop.
inline void CancelDialogs(DWORD processId) {
  EnumWindows(
      [](HWND window, LPARAM process) CALLBACK -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char className[16];
        GetClassNameA(window, className, sizeof className);
        if (owner == static_cast<DWORD>(process) && lstrcmpA(className, "#32770") == 0) {
          PressButton(window, IDCANCEL);
        }
        return TRUE;
      },
      static_cast<LPARAM>(processId));
}

// Types a path into the open dialog's file-name box (combo or edit, whichever it has).
inline void SetDialogFileName(HWND dialog, const std::string& path) {
  SetDlgItemTextA(dialog, cmb13, path.c_str());
  SetDlgItemTextA(dialog, edt1, path.c_str());
}

// A driver thread that is joined however the test leaves its scope.
class TDriverThread {
 public:
  template <class F>
  explicit TDriverThread(F&& work) : FThread(std::forward<F>(work)) {}
  ~TDriverThread() { Join(); }
  TDriverThread(const TDriverThread&) = delete;
  TDriverThread& operator=(const TDriverThread&) = delete;
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

 private:
  std::thread FThread;
};

// What a driver thread saw of a message box before it pressed OK.
struct TSeenBox {
  HWND Box = nullptr;  // null when no box came up in time
  HWND Owner = nullptr;
  std::string Text;
  HICON Icon = nullptr;
  int Buttons = 0;
  int TextLines = 0;
  bool WindowEnabled = true;  // the window that the test named, while the box was up
};

// Starts a thread that finds the message box of this process by its caption, notes
// what it shows, and presses OK; without a box in time it cancels every dialog of the
// process, so that the test ends.
inline TDriverThread PressOkOnBox(const std::string& caption, HWND window, TSeenBox& seen) {
  return TDriverThread([caption, window, &seen] {
    HWND box = WaitForMessageBox(caption, GetCurrentProcessId());
    if (!box) {
      CancelDialogs(GetCurrentProcessId());
      return;
    }
    seen.Box = box;
    seen.Owner = GetWindow(box, GW_OWNER);
    seen.Text = MessageBoxText(box);
    seen.Icon = MessageBoxIcon(box);
    seen.Buttons = MessageBoxButtons(box);
    seen.TextLines = MessageBoxTextLines(box);
    seen.WindowEnabled = IsWindowEnabled(window);
    PressButton(box, IDOK);
  });
}

// Where a program starts: each setting left empty is the test's own.
struct TStartIn {
  std::string Folder;       // the current folder
  std::string Desktop;      // "station\\desktop"
  std::string Environment;  // "NAME=value" strings, each ended by a NUL
};

// A program started as its own process, with the arguments given (a command line as
// the program will see it after its quoted path), where the test says, ended by force if
// it is still running when the test leaves, with every dialog it left open cancelled
// first.
class TProgram {
 public:
  explicit TProgram(const std::string& path, const std::string& arguments = "",
                    const TStartIn& where = {}) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string desktop = where.Desktop;
    if (!desktop.empty()) startup.lpDesktop = desktop.data();
    std::string environment = where.Environment;
    environment += '\0';  // the block ends with an empty string
    std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        where.Environment.empty() ? nullptr : environment.data(),
                        where.Folder.empty() ? nullptr : where.Folder.c_str(), &startup,
                        &FProcess)) {
      FProcess = {};
      FStartError = GetLastError();
    }
  }
  ~TProgram() {
    if (!FProcess.hProcess) return;
    if (WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) {
      CancelDialogs(FProcess.dwProcessId);
      TerminateProcess(FProcess.hProcess, 99);
      WaitForSingleObject(FProcess.hProcess, 5000);
    }
    CloseHandle(FProcess.hThread);
    CloseHandle(FProcess.hProcess);
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return FProcess.hProcess != nullptr; }
  // Why the process did not start: the system's error code.
  DWORD StartError() const { return FStartError; }
  DWORD Id() const { return FProcess.dwProcessId; }
  // The exit code once the process has ended within the time; STILL_ACTIVE otherwise.
  DWORD WaitForExit(DWORD milliseconds = 20000) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(FProcess.hProcess, milliseconds) == WAIT_OBJECT_0) {
      GetExitCodeProcess(FProcess.hProcess, &code);
    }
    return code;
  }

 private:
  PROCESS_INFORMATION FProcess = {};
  DWORD FStartError = 0;
};

}  // namespace gui
