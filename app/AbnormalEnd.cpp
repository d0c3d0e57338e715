#include "AbnormalEnd.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <exception>

#include "RunEnd.h"

void EndAbnormally() noexcept {
  const int code = ExitCodeOf(TRunEnd::CouldNotRun);
  TerminateProcess(GetCurrentProcess(), code);
  // TerminateProcess does not return for the current process.
  std::_Exit(code);
}

void HandleAbnormalEnds() {
  // The library reports its fatal errors, abort() among them, on standard error rather
  // than in a box; a GUI program has no standard error.
  _set_error_mode(_OUT_TO_STDERR);
  std::signal(SIGABRT, [](int) { EndAbnormally(); });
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
