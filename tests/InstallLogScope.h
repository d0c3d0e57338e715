// The log of this run (InstallLog) as a test opens it: the log that was there before
// comes back when the scope ends, also when a failed assertion ends the test early, so
// that no log stays open for the tests after it.
#pragma once

#include <utility>

#include "InstallLog.h"

class TInstallLogScope {
 public:
  // InstallLog is closed from here on, until the test opens it.
  TInstallLogScope() : FFormer(std::move(InstallLog)) { InstallLog = TInstallLog(); }
  ~TInstallLogScope() { InstallLog = std::move(FFormer); }
  TInstallLogScope(const TInstallLogScope&) = delete;
  TInstallLogScope& operator=(const TInstallLogScope&) = delete;

 private:
  TInstallLog FFormer;
};
