// Starts of windows, measured from outside, all from this one process: the desktop process
// of Wine runs throughout, started before the first clock starts (it ends some time after
// the last program connected to it, which would otherwise make its state depend on the
// gaps between starts). Each program starts once unmeasured; then each round starts every
// program in turn, the first of a round moving on by one each round. A start is timed from
// CreateProcess until the program's window of the updater's caption is visible and the
// program waits for input (WaitForInputIdle: the window is shown and painted before the
// message loop in every program measured). Then the program's peak working set and its
// window's width (which shows the resolution it was made at) are read, the window is
// closed as a user closes it, and the program's end is waited for before the next start.
// Run by bench/window_start.sh, never by ctest.
//   window_start ROUNDS PROGRAM...
// Prints "ROUND PROGRAM-INDEX MILLISECONDS KILOBYTES WIDTH" a start; ends with 1 when a
// window does not come up.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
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

// Owns a started process's handles.
struct TProcess {
  PROCESS_INFORMATION Info = {};
  ~TProcess() {
    if (Info.hThread) CloseHandle(Info.hThread);
    if (Info.hProcess) CloseHandle(Info.hProcess);
  }
};

struct TStart {
  double Milliseconds = 0;
  unsigned long Kilobytes = 0;
  long Width = 0;
};

// One start of program until its window waits for input, then its end; false with the
// reason on standard error when the window does not come up.
bool Start(const char* program, TStart& start) {
  std::string commandLine = std::string("\"") + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  TProcess process;
  LARGE_INTEGER frequency, started, shown;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process.Info)) {
    std::fprintf(stderr, "%s does not start: error %lu\n", program, GetLastError());
    return false;
  }
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kPatience;
  while (!(window = VisibleWindowOf(process.Info.dwProcessId)) && GetTickCount64() < deadline &&
         WaitForSingleObject(process.Info.hProcess, 1) == WAIT_TIMEOUT) {
  }
  const bool idle = window && WaitForInputIdle(process.Info.hProcess, kPatience) == 0;
  QueryPerformanceCounter(&shown);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  const bool measured = GetProcessMemoryInfo(process.Info.hProcess, &memory, sizeof memory);
  RECT frame = {};
  if (window) GetWindowRect(window, &frame);
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.Info.hProcess, kPatience) != WAIT_OBJECT_0) {
    TerminateProcess(process.Info.hProcess, 1);
    WaitForSingleObject(process.Info.hProcess, kPatience);
  }
  if (!idle || !measured) {
    std::fprintf(stderr, "%s: no window that waits for input within %lu ms\n", program, kPatience);
    return false;
  }
  start.Milliseconds =
      1000.0 * static_cast<double>(shown.QuadPart - started.QuadPart) / frequency.QuadPart;
  start.Kilobytes = static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024);
  start.Width = frame.right - frame.left;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[1]) : 0;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: window_start ROUNDS PROGRAM...\n");
    return 2;
  }
  // Starts the desktop process, and waits for its window.
  if (!GetDesktopWindow()) {
    std::fprintf(stderr, "no desktop window\n");
    return 1;
  }
  const int count = argc - 2;
  TStart start;
  for (int p = 0; p < count; ++p) {
    if (!Start(argv[2 + p], start)) return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < count; ++k) {
      const int p = (round + k) % count;
      if (!Start(argv[2 + p], start)) return 1;
      std::printf("%d %d %.1f %lu %ld\n", round, p, start.Milliseconds, start.Kilobytes,
                  start.Width);
    }
  }
  return 0;
}
