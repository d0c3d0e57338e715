/*
 * Checks the target that the command line names and, for a Quiet run only, replaces it under the
 * install lock; a Check run stops at the checks' outcome.
 */
#include "Unattended.h"

#include "Install.h"
#include "InstallLock.h"
#include "TargetProbes.h"

namespace {

TRunEnd CheckAndReplace(const TCommandLine& command, TFileStorage& storage) {
  TCheckedTarget target;
  const TRunEnd checked = CheckTarget(FullTargetPath(command.Target), target);
  if (checked.Kind != TRunEnd::WouldReplace) return checked;
  // A target that already holds the carried file ends as AlreadyInstalled in both modes, before a
  // Check run could report WouldReplace.
  if (HoldsCarriedFile(storage, target.File)) return {TRunEnd::AlreadyInstalled};
  if (command.Mode == TRunMode::Check) return checked;
  return ReplaceTarget(storage, target);
}

}  // namespace

TRunEnd RunUnattended(const TCommandLine& Command, TFileStorage& Storage) {
  return Command.Mode == TRunMode::Quiet
             ? WithInstallLock([&] { return CheckAndReplace(Command, Storage); })
             : CheckAndReplace(Command, Storage);
}
