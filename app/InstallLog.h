// The log that /log=FILE asks for: plain text appended to FILE, one line an event, each
// after the local date and time ("2026-12-13 14:05:09 ..."). Without a file it writes
// nothing. A line never breaks in two: control characters in it become '?'. A write that
// fails is dropped; the exit code tells the outcome in any case.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "SysUtils.h"

class TInstallLog {
 public:
  // Opens FileName for appending, created when missing and shared with other writers,
  // so that the copies on many machines can append to one log on a share. Gives 0 or
  // the system's error code.
  uint32_t Open(const std::string& FileName);
  bool IsOpen() const { return FFile != nullptr; }
  // Writes one line: the parts one after the other.
  void Write(std::initializer_list<std::string_view> Parts);

 private:
  TOwnedHandle FFile;
};

// The log of this run: closed unless the command line names one.
extern TInstallLog InstallLog;

// "YYYY-MM-DD hh:mm:ss", as each line of the log begins.
std::string LogTimeStamp(const SYSTEMTIME& Time);
