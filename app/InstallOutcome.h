// What one install, or a dry run of one, came to. The checks and the replacement give
// one value; the window shows it in its boxes (Unit1), the unattended mode ends with the
// exit code that ExitCodeOf gives for it, and both write its OutcomeLogLine
// (InstallTexts.h) to the log. No Windows call: also built natively.
#pragma once

#include <cstdint>
#include <optional>

struct TInstallOutcome {
  enum TKind {
    WrongName,         // the file's name is not STELVANE.EXE
    Refused,           // ErrorCode: the size is outside the window, no help file, or both
    TargetUnusable,    // SystemError: the target cannot be opened or measured
    AlreadyInstalled,  // the target holds the carried Stelvane.exe already
    WouldReplace,      // every check passes: an install replaces the target
    Replaced,          // Crc: of the file read back from disk, when it could be read
    ReplaceFailed,     // SystemError: why; the target is as it was
    Busy,              // another copy holds the install lock; nothing was done
    Damaged            // the updater carries no Stelvane.exe it can trust
  };
  // An outcome of Kind; the details that a kind has are set after.
  TInstallOutcome(TKind kind) : Kind(kind) {}  // NOLINT(google-explicit-constructor)

  TKind Kind;
  int32_t ErrorCode = 0;
  uint32_t SystemError = 0;
  std::optional<uint32_t> Crc;
};

// The exit code of an unattended run that ended with Outcome.
int ExitCodeOf(const TInstallOutcome& Outcome);
