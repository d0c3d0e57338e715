// How ServicePack.exe ends when something escaped every handler (which the noexcept seam
// of every window procedure and callback is there to prevent), or when the processor
// raised an exception (an access violation): at once, with the exit code of
// TRunEnd::CouldNotRun, and never with a box of the run-time library or of Windows' error
// reporting, which would wait for a person who may not be there.
#pragma once

#include <windows.h>

// Ends the process with the exit code of TRunEnd::CouldNotRun.
[[noreturn]] void EndAbnormally() noexcept;

// Makes abort(), the run-time library's fatal errors, every unhandled exception and every
// processor fault in the program's own code end through EndAbnormally (a C++ terminate
// does so in any case); an exception first says in the log (InstallLog) which one, and
// where. Windows' error reporting shows nothing, and exceptions inside window procedures
// are raised, not swallowed.
void HandleAbnormalEnds();

// Whether Code is that of a fault of the processor (an access violation, an illegal
// instruction, a division by zero, ...), rather than of an exception that code raised.
bool IsProcessorFault(DWORD Code);

// The policy by which 64-bit Windows swallows an exception raised inside a callback from
// the system, a window procedure of a 32-bit program among them: the two functions of
// kernel32 that read and set it, which Windows 7 SP1 and later have, Wine 8 not.
struct TCallbackExceptionPolicy {
  BOOL(WINAPI* Get)(LPDWORD Flags);
  BOOL(WINAPI* Set)(DWORD Flags);
};

// The system's functions, looked up at run time; null where it lacks them.
TCallbackExceptionPolicy SystemCallbackExceptionPolicy();

// Has Policy raise the exceptions inside callbacks rather than swallow them; false where
// Policy lacks a function or the system refuses.
bool RaiseExceptionsInCallbacks(const TCallbackExceptionPolicy& Policy);
