// One start of the updater's window, measured from outside: the milliseconds from
// CreateProcess until the window is visible and the program waits for input (its first
// paint done), and the program's peak working set at that moment. The window is then
// closed as a user closes it. Run by bench/window_start.sh, never by ctest.
//   window_start PROGRAM
// Prints "MILLISECONDS KILOBYTES"; ends with 1 when the window does not come up.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kCaption = "Stelvane 4.0 Service Pack 3";
constexpr DWORD kPatience = 30000;

// The visible window of that caption that the process shows; null when there is none.
HWND VisibleWindowOf(DWORD process) {
  for (HWND window = FindWindowExA(nullptr, nullptr, nullptr, kCaption); window;
       window = FindWindowExA(nullptr, window, nullptr, kCaption)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_start PROGRAM\n");
    return 2;
  }
  std::string commandLine = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER frequency, start, shown;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "%s does not start: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kPatience;
  while (!(window = VisibleWindowOf(process.dwProcessId)) && GetTickCount64() < deadline &&
         WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
  }
  const bool idle = window && WaitForInputIdle(process.hProcess, kPatience) == 0;
  QueryPerformanceCounter(&shown);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  const bool measured = GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, kPatience) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!idle || !measured) {
    std::fprintf(stderr, "%s: no window that waits for input within %lu ms\n", argv[1], kPatience);
    return 1;
  }
  const double milliseconds =
      1000.0 * static_cast<double>(shown.QuadPart - start.QuadPart) / frequency.QuadPart;
  std::printf("%.1f %lu\n", milliseconds,
              static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024));
  return 0;
}
