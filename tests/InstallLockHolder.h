// The updater's install lock, the named mutex Global\StelvaneServicePack3, held by
// another thread as another copy of the updater holds it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "InstallLock.h"

class TInstallLockHolder {
 public:
  // Returns once the lock is held.
  TInstallLockHolder()
      : FHeld(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        FRelease(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        FThread([this] {
          const TInstallLock lock;
          if (lock.Held()) {
            SetEvent(FHeld);
            WaitForSingleObject(FRelease, INFINITE);
          }
        }) {
    EXPECT_EQ(WaitForSingleObject(FHeld, 10000), WAIT_OBJECT_0) << "the lock was not taken";
  }
  ~TInstallLockHolder() {
    Release();
    CloseHandle(FRelease);
    CloseHandle(FHeld);
  }
  TInstallLockHolder(const TInstallLockHolder&) = delete;
  TInstallLockHolder& operator=(const TInstallLockHolder&) = delete;

  void Release() {
    SetEvent(FRelease);
    if (FThread.joinable()) FThread.join();
  }

 private:
  HANDLE FHeld, FRelease;
  std::thread FThread;
};
