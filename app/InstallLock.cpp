#include "InstallLock.h"

#include <windows.h>

TInstallLock::TInstallLock() : FMutex(CreateMutexA(nullptr, FALSE, kInstallMutexName)) {
  if (!FMutex) return;
  const DWORD wait = WaitForSingleObject(FMutex.get(), 0);
  FHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

TInstallLock::~TInstallLock() {
  if (FHeld) ReleaseMutex(FMutex.get());
}
