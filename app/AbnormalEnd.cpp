#include "AbnormalEnd.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "HexDigits.h"
#include "InstallLog.h"
#include "RunEnd.h"

// Windows' error reporting, from kernel32 (Windows 7 and Wine have it): MinGW's werapi.h
// does not compile on its own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD Flags);

namespace {

constexpr DWORD kWerFaultReportingNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI

// The log's lines of an unhandled exception, composed while the heap could be trusted:
// the filter fills in the exception's code and address, the log its time. Text holds
// each whole: they are made of fixed texts, some 100 bytes.
struct TPreparedLine {
  char Text[160];
  size_t Size = 0;

  void Prepare(const std::string& line) {
    Size = line.size() < sizeof Text ? line.size() : sizeof Text;
    line.copy(Text, Size);
  }
};
TPreparedLine ExceptionLine, ExitCodeLine;
constexpr int kCodeDigits = 8, kAddressDigits = 2 * sizeof(void*);
size_t CodeAt = 0, AddressAt = 0;  // in ExceptionLine

void PrepareExceptionLines() {
  const std::string code(kCodeDigits, '0'), address(kAddressDigits, '0');
  const std::string detail = "exception " + code + " at " + address;
  const std::string line = PreparedLogLine(LogLineOf({TRunEnd::CouldNotRun, detail}));
  CodeAt = line.rfind(detail) + detail.size() - address.size() - 4 - code.size();
  AddressAt = CodeAt + code.size() + 4;
  ExceptionLine.Prepare(line);
  ExitCodeLine.Prepare(PreparedLogLine(ExitCodeLogLine(ExitCodeOf(TRunEnd::CouldNotRun))));
}

// Runs after an access violation as after any other exception that nothing handled: the
// heap and every lock of the program may be broken, so it only fills in and writes the
// lines prepared in advance, then ends the process.
LONG WINAPI EndUnhandledException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  PutHexDigits(ExceptionLine.Text + CodeAt, record.ExceptionCode, kCodeDigits);
  PutHexDigits(ExceptionLine.Text + AddressAt, reinterpret_cast<uintptr_t>(record.ExceptionAddress),
               kAddressDigits);
  InstallLog.WritePrepared(ExceptionLine.Text, ExceptionLine.Size);
  InstallLog.WritePrepared(ExitCodeLine.Text, ExitCodeLine.Size);
  EndAbnormally();
}

// The program's own image, where a processor fault is always a crash.
HMODULE Program = nullptr;

bool InProgram(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(address, &region, sizeof region) && region.AllocationBase == Program;
}

// A processor fault in the program's own code ends the run before any handler of a frame
// sees it: Wine, and 64-bit Windows for a 32-bit program where the policy cannot be set,
// swallow an exception inside a window procedure that the system called back (for
// WM_PAINT, say), and the window would fault again at its next message. Faults in the
// system's code are left to the system's handlers, which may expect them.
LONG WINAPI EndFaultOfTheProgram(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  if (IsProcessorFault(record.ExceptionCode) && InProgram(record.ExceptionAddress)) {
    EndUnhandledException(exception);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool IsProcessorFault(DWORD Code) {
  switch (Code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

void EndAbnormally() noexcept {
  const int code = ExitCodeOf(TRunEnd::CouldNotRun);
  TerminateProcess(GetCurrentProcess(), code);
  // TerminateProcess does not return for the current process.
  std::_Exit(code);
}

TCallbackExceptionPolicy SystemCallbackExceptionPolicy() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto get =
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetProcessUserModeExceptionPolicy"));
  const auto set =
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetProcessUserModeExceptionPolicy"));
  return {reinterpret_cast<BOOL(WINAPI*)(LPDWORD)>(get),
          reinterpret_cast<BOOL(WINAPI*)(DWORD)>(set)};
}

bool RaiseExceptionsInCallbacks(const TCallbackExceptionPolicy& Policy) {
  // Set, the flag lets the system swallow them (Microsoft's KB976038).
  constexpr DWORD kProcessCallbackFilterEnabled = 0x1;
  DWORD flags = 0;
  return Policy.Get && Policy.Set && Policy.Get(&flags) &&
         Policy.Set(flags & ~kProcessCallbackFilterEnabled);
}

void HandleAbnormalEnds() {
  // The library reports its fatal errors, abort() among them, on standard error rather
  // than in a box; a GUI program has no standard error.
  _set_error_mode(_OUT_TO_STDERR);
  std::signal(SIGABRT, [](int) { EndAbnormally(); });
  // Windows' error reporting would show its "has stopped working" box, which waits for a
  // click, and end the process with the exception's code; Wine shows its crash dialog
  // unless a filter of the program's own takes the exception.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  WerSetFlags(kWerFaultReportingNoUi);
  PrepareExceptionLines();
  SetUnhandledExceptionFilter(EndUnhandledException);
  Program = GetModuleHandleA(nullptr);
  AddVectoredExceptionHandler(1, EndFaultOfTheProgram);
  RaiseExceptionsInCallbacks(SystemCallbackExceptionPolicy());
}

// The run-time library's own terminate handler writes the exception's demangled type to
// stderr, which a GUI program does not have, brings in its demangler and printf (some
// 75 KB of the shipped executable), and aborts. Defined here, it takes the library's
// place.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  EndAbnormally();
}
}  // namespace __gnu_cxx
