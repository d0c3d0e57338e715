#include "InstallOutcome.h"

#include "CommandLine.h"

int ExitCodeOf(const TInstallOutcome& Outcome) {
  // In the order of TKind.
  static constexpr int kExitCodes[] = {
      ecRefused,         // WrongName
      ecRefused,         // Refused
      ecTargetUnusable,  // TargetUnusable
      ecDone,            // AlreadyInstalled
      ecWouldReplace,    // WouldReplace
      ecDone,            // Replaced
      ecReplaceFailed,   // ReplaceFailed
      ecBusy,            // Busy
      ecDamaged          // Damaged
  };
  static_assert(sizeof kExitCodes / sizeof kExitCodes[0] == TInstallOutcome::Damaged + 1);
  return kExitCodes[Outcome.Kind];
}
