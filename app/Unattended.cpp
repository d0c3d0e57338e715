#include "Unattended.h"

#include <exception>
#include <optional>

#include "Errors.h"
#include "Folders.h"
#include "Install.h"
#include "InstallLog.h"

namespace {

// Gives what the step gives, or failureCode, with the error in the log, when it raises.
// An EInOutError is in the log already.
template <class Step>
int Guarded(int failureCode, Step step) {
  try {
    return step();
  } catch (const EInOutError&) {
  } catch (const std::exception& error) {
    InstallLog.Write({"Unexpected error: ", error.what()});
  } catch (...) {
    InstallLog.Write({"Unexpected error"});
  }
  return failureCode;
}

}  // namespace

int RunUnattended(const TCommandLine& Command, TFileStorage& Storage) {
  const bool install = Command.Mode == TRunMode::Quiet;
  // Only an install takes the lock: a dry run writes nothing.
  std::optional<TInstallLock> lock;
  if (install && !lock.emplace().Held()) {
    InstallLog.Write({kAnotherCopyLogText});
    return ecBusy;
  }
  bool replace = false;
  const int checked = Guarded(ecTargetUnusable, [&] {
    if (CheckTarget(Command.Target).Verdict != TCheckResult::Accepted) return ecRefused;
    if (HoldsCarriedFile(Storage, Command.Target)) {
      InstallLog.Write({"The target holds the carried Stelvane.exe already: nothing to write"});
      return ecDone;
    }
    if (!install) {
      InstallLog.Write({"Every check passed: an install would replace the target"});
      return ecWouldReplace;
    }
    replace = true;
    return ecDone;
  });
  if (!replace) return checked;
  return Guarded(ecReplaceFailed, [&] {
    return ReplaceTarget(Storage, ExtractFilePath(Command.Target)) ? ecReplaceFailed : ecDone;
  });
}
