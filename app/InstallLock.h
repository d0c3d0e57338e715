// The lock that lets one install run at a time on a machine: the named mutex that every
// install holds from its checks to the end of its replacement. A script can wait for it
// by its name, as SYSTEM or as an administrator: its access list lets SYSTEM and the
// Administrators group wait on it and release it, and nobody else hold it. A dry run
// takes none.
#pragma once

#include <windows.h>

#include "RunEnd.h"
#include "SysUtils.h"

constexpr const char* kInstallMutexName = "Global\\StelvaneServicePack3";
// The access list that the lock is created with, and nothing else of a security
// descriptor: SYSTEM and the Administrators group may wait on it (SYNCHRONIZE) and
// release it (MUTEX_MODIFY_STATE).
constexpr const char* kInstallMutexAccessList = "D:(A;;0x100001;;;SY)(A;;0x100001;;;BA)";

// How the lock's mutex is reached, each giving a handle with the rights to wait and
// release, or null with the system's error code: the system's calls, or a test's in
// their place.
struct TInstallMutexCalls {
  HANDLE (*Create)(const char* Name);  // creates it with its access list, or opens it
  HANDLE (*Open)(const char* Name);    // opens it
};
extern const TInstallMutexCalls kSystemInstallMutexCalls;

class TInstallLock {
 public:
  // Takes the mutex when no other install holds it; never waits. Where creating it is
  // denied (another account made it, with an access list of its own), it is opened.
  explicit TInstallLock(const TInstallMutexCalls& Calls = kSystemInstallMutexCalls);
  ~TInstallLock();
  TInstallLock(const TInstallLock&) = delete;
  TInstallLock& operator=(const TInstallLock&) = delete;
  bool Held() const { return FHeld; }
  // Why the lock is not held: Busy while another install holds it, LockUnusable where
  // even opening it is denied (another account holds its name and shuts this one out).
  TRunEnd Refusal() const;

 private:
  TOwnedHandle FMutex;
  bool FHeld = false;
  DWORD FError = 0;  // why the mutex cannot be had or waited on; 0 when it can
};

// Gives what Work gives while this install holds the lock, or the lock's refusal. Nothing
// that waits for a person may run inside Work.
template <class Work>
TRunEnd WithInstallLock(Work work) {
  const TInstallLock lock;
  if (!lock.Held()) return lock.Refusal();
  return work();
}
