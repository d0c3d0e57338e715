#include "InstallLock.h"

#include <windows.h>
// After windows.h:
#include <sddl.h>

namespace {

// MUTEX_MODIFY_STATE is the bit of a mutex's generic read, so an access list that grants
// an account reading and waiting (as SYSTEM's default list grants the Administrators)
// grants this too.
constexpr DWORD kWaitAndRelease = SYNCHRONIZE | MUTEX_MODIFY_STATE;

HANDLE CreateInstallMutex(const char* Name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
          kInstallMutexAccessList, SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // Not CreateMutexA, which asks for every right, and which an access list such as
  // SYSTEM's default one denies an administrator.
  const HANDLE mutex = CreateMutexExA(&attributes, Name, 0, kWaitAndRelease);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return mutex;
}

HANDLE OpenInstallMutex(const char* Name) {
  return OpenMutexA(kWaitAndRelease, FALSE, Name);
}

}  // namespace

const TInstallMutexCalls kSystemInstallMutexCalls = {CreateInstallMutex, OpenInstallMutex};

TInstallLock::TInstallLock(const TInstallMutexCalls& Calls) {
  FMutex.reset(Calls.Create(kInstallMutexName));
  if (!FMutex && GetLastError() == ERROR_ACCESS_DENIED) FMutex.reset(Calls.Open(kInstallMutexName));
  if (!FMutex) {
    FError = GetLastError();
    return;
  }
  const DWORD wait = WaitForSingleObject(FMutex.get(), 0);
  FHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (wait == WAIT_FAILED) FError = GetLastError();
}

TInstallLock::~TInstallLock() {
  if (FHeld) ReleaseMutex(FMutex.get());
}

TRunEnd TInstallLock::Refusal() const {
  if (!FError) return TRunEnd::Busy;
  TRunEnd end = TRunEnd::LockUnusable;
  end.SystemError = FError;
  return end;
}
