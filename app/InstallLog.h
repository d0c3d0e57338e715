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
#include <vector>

#include "SysUtils.h"

class TInstallLog {
 public:
  // Opens FileName for appending, shared with other writers, so that the copies on many
  // machines can append to one log on a share; a new file is made only where nothing
  // has the name (never where a dangling link leads). A log is a file on a disk, never
  // named like a program or a help file (HasProgramOrHelpFileName), neither by FileName
  // nor by the file that it leads to, with no other name (a hard link), and never one
  // of InstallationFiles (the install's target and its help files, when the command
  // line names a target), whatever names either: the file opened is judged through its
  // handle. Gives why FileName cannot be the log, before anything is written, or nothing
  // when it is open.
  std::string Open(const std::string& FileName, const std::vector<std::string>& InstallationFiles);
  bool IsOpen() const { return FFile != nullptr; }
  // Whether Path names the log's file.
  bool Is(const std::string& Path) const;
  // Writes one line: the parts one after the other.
  void Write(std::initializer_list<std::string_view> Parts);
  // Writes a line composed in advance (PreparedLogLine) with the time of now, without the
  // heap: for a moment when the heap may be damaged (an access violation).
  void WritePrepared(char* Line, size_t Size) noexcept;

 private:
  TOwnedHandle FFile;
};

// The log of this run: closed unless the command line names one.
extern TInstallLog InstallLog;

// Whether Path names a device rather than a file: a name that Windows takes for a device
// in any folder (IsDeviceName), or a path of the device namespace (\\.\).
bool NamesADevice(const std::string& Path);

// "YYYY-MM-DD hh:mm:ss", as each line of the log begins.
std::string LogTimeStamp(const SYSTEMTIME& Time);

// The bytes of the log's line of Text, as Write writes it, for WritePrepared: its time
// stamp is put in when it is written, and the caller may fill in fields of Text that
// it has left as placeholders, at their place in the line (after kLogTimeStampSize).
std::string PreparedLogLine(std::string_view Text);
constexpr size_t kLogTimeStampSize = 20;  // "YYYY-MM-DD hh:mm:ss "
