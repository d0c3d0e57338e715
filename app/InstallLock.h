// The lock that lets one install run at a time on a machine: the named mutex that every
// install holds from its checks to the end of its replacement. A script can wait for it
// by its name; a dry run takes none.
#pragma once

#include "RunEnd.h"
#include "SysUtils.h"

constexpr const char* kInstallMutexName = "Global\\StelvaneServicePack3";

class TInstallLock {
 public:
  // Takes the mutex when no other install holds it; never waits.
  TInstallLock();
  ~TInstallLock();
  TInstallLock(const TInstallLock&) = delete;
  TInstallLock& operator=(const TInstallLock&) = delete;
  bool Held() const { return FHeld; }

 private:
  TOwnedHandle FMutex;
  bool FHeld = false;
};

// Gives what Work gives while this install holds the lock, or Busy when another holds
// it. Nothing that waits for a person may run inside Work.
template <class Work>
TRunEnd WithInstallLock(Work work) {
  const TInstallLock lock;
  if (!lock.Held()) return TRunEnd::Busy;
  return work();
}
