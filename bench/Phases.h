// The phases of a window's start, timed from inside a benchmark program by the precise
// system clock from the process's creation on, and appended as "PHASE MILLISECONDS" lines
// to the file that the environment variable STARTUP_PHASES names
// (bench/window_start.sh). Used by startup_phases and by the floor's BARE_PHASES build.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

class TPhases {
 public:
  TPhases() : FLast(CreationTime()) {}

  // Microseconds of the system clock.
  static double Now() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return Microseconds(now);
  }

  // A phase that ends now, since the end of the one before.
  void End(const char* phase) {
    const double now = Now();
    Note(phase, now - FLast);
    FLast = now;
  }
  // The time since the last phase's end is the benchmark's own: no phase.
  void Skip() { FLast = Now(); }
  // A part measured otherwise, in microseconds.
  void Note(const std::string& part, double microseconds) {
    FText += part + " " + std::to_string(microseconds / 1000.0) + "\n";
  }
  // A part of a phase, timed alone.
  template <class F>
  void Alone(const char* part, F&& work) {
    const double before = Now();
    work();
    Note(part, Now() - before);
  }
  // False when there is no file to append to.
  bool Write() const {
    char output[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("STARTUP_PHASES", output, MAX_PATH);
    FILE* file = length && length < MAX_PATH ? std::fopen(output, "a") : nullptr;
    if (!file) return false;
    std::fputs(FText.c_str(), file);
    return std::fclose(file) == 0;
  }

 private:
  static double Microseconds(const FILETIME& time) {
    return (static_cast<double>(time.dwHighDateTime) * 4294967296.0 + time.dwLowDateTime) / 10.0;
  }
  static double CreationTime() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Microseconds(created);
  }

  double FLast;
  std::string FText;
};
