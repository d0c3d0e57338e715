#include "Unattended.h"

#include "Folders.h"
#include "Install.h"
#include "InstallLock.h"
#include "InstallLog.h"
#include "InstallTexts.h"
#include "TargetProbes.h"

namespace {

TInstallOutcome CheckAndReplace(const TCommandLine& command, TFileStorage& storage) {
  if (storage.Count() == 0) {
    InstallLog.Write({"The form resource carries no Stelvane.exe"});
    return {TInstallOutcome::Damaged};
  }
  const std::string target = FullTargetPath(command.Target);
  const TInstallOutcome checked = CheckTarget(target);
  if (checked.Kind != TInstallOutcome::WouldReplace) return checked;
  if (HoldsCarriedFile(storage, target)) return {TInstallOutcome::AlreadyInstalled};
  if (command.Mode == TRunMode::Check) return checked;
  return ReplaceTarget(storage, ExtractFilePath(target));
}

}  // namespace

TInstallOutcome RunUnattended(const TCommandLine& Command, TFileStorage& Storage) {
  const TInstallOutcome outcome =
      Command.Mode == TRunMode::Quiet
          ? WithInstallLock([&] { return CheckAndReplace(Command, Storage); })
          : CheckAndReplace(Command, Storage);
  InstallLog.Write({OutcomeLogLine(outcome)});
  return outcome;
}
