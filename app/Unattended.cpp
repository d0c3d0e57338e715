#include "Unattended.h"

#include "Folders.h"
#include "Install.h"
#include "InstallLock.h"
#include "TargetProbes.h"

namespace {

TRunEnd CheckAndReplace(const TCommandLine& command, TFileStorage& storage) {
  const std::string target = FullTargetPath(command.Target);
  const TRunEnd checked = CheckTarget(target);
  if (checked.Kind != TRunEnd::WouldReplace) return checked;
  if (HoldsCarriedFile(storage, target)) return {TRunEnd::AlreadyInstalled};
  if (command.Mode == TRunMode::Check) return checked;
  return ReplaceTarget(storage, ExtractFilePath(target));
}

}  // namespace

TRunEnd RunUnattended(const TCommandLine& Command, TFileStorage& Storage) {
  return Command.Mode == TRunMode::Quiet
             ? WithInstallLock([&] { return CheckAndReplace(Command, Storage); })
             : CheckAndReplace(Command, Storage);
}
