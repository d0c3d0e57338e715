// How ServicePack.exe tells its crashes from the exceptions that code raises, and has the
// system raise exceptions inside window procedures, where 64-bit Windows would swallow
// them in a 32-bit program (AbnormalEnd.h): through the system's policy functions where
// it has them, through a test's in their place under Wine, which lacks them. The crashes
// themselves: unattended_test.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "AbnormalEnd.h"
#include "UnderWine.h"

namespace {

// A fault of the processor is a crash; an exception that code raises (C++'s, a debugger's)
// is not.
TEST(ProcessorFaults, AreTheProcessorsAndNotThoseThatCodeRaises) {
  const struct {
    DWORD code;
    bool fault;
  } cases[] = {
      {EXCEPTION_ACCESS_VIOLATION, true},
      {EXCEPTION_ILLEGAL_INSTRUCTION, true},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, true},
      {EXCEPTION_STACK_OVERFLOW, true},
      {EXCEPTION_IN_PAGE_ERROR, true},
      {0x20474343, false},  // a C++ exception of GCC's 64-bit unwinder
      {0xE06D7363, false},  // a C++ exception of Microsoft's run-time library
      {EXCEPTION_BREAKPOINT, false},
      {DBG_PRINTEXCEPTION_C, false},
      {0x406D1388, false},  // a thread's name for a debugger
  };
  for (const auto& c : cases) EXPECT_EQ(IsProcessorFault(c.code), c.fault) << std::hex << c.code;
}

// The policy of the test's own functions: what Get gives, and what Set was given.
std::optional<DWORD> GivenFlags, SetFlags;

BOOL WINAPI GetGiven(LPDWORD flags) {
  if (!GivenFlags) return FALSE;
  *flags = *GivenFlags;
  return TRUE;
}

BOOL WINAPI SetAndKeep(DWORD flags) {
  SetFlags = flags;
  return TRUE;
}

BOOL WINAPI SetRefused(DWORD) {
  return FALSE;
}

// Only the flag that lets the system swallow them is cleared; where a function is
// missing or fails, nothing is set and the answer is false.
TEST(CallbackExceptions, RaisedByClearingTheFlagThatSwallowsThem) {
  const struct {
    const char* what;
    TCallbackExceptionPolicy policy;
    std::optional<DWORD> given;
    std::optional<DWORD> set;  // none: Set is not called
    bool raised;
  } cases[] = {
      {"swallowed", {GetGiven, SetAndKeep}, 0x1, 0x0, true},
      {"swallowed, with another flag", {GetGiven, SetAndKeep}, 0x3, 0x2, true},
      {"raised already", {GetGiven, SetAndKeep}, 0x0, 0x0, true},
      {"Get fails", {GetGiven, SetAndKeep}, std::nullopt, std::nullopt, false},
      {"Set fails", {GetGiven, SetRefused}, 0x1, std::nullopt, false},
      {"no Get", {nullptr, SetAndKeep}, 0x1, std::nullopt, false},
      {"no Set", {GetGiven, nullptr}, 0x1, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GivenFlags = c.given;
    SetFlags.reset();
    EXPECT_EQ(RaiseExceptionsInCallbacks(c.policy), c.raised);
    EXPECT_EQ(SetFlags, c.set);
  }
}

// Windows 7 SP1 and later have the policy (a 32-bit program on 64-bit Windows needs it),
// and ServicePack.exe's start-up clears the flag as this does.
TEST(CallbackExceptions, WindowsHasThePolicyAndRaisesThem) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine " << WineVersion()
                 << " has no SetProcessUserModeExceptionPolicy: it swallows no exception";
  }
  const TCallbackExceptionPolicy policy = SystemCallbackExceptionPolicy();
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (!wow64 && !(policy.Get && policy.Set)) {
    GTEST_SKIP() << "this Windows lacks the policy, and the program does not run under WOW64, "
                    "which swallows exceptions in window procedures";
  }
  ASSERT_TRUE(policy.Get && policy.Set);
  ASSERT_TRUE(RaiseExceptionsInCallbacks(policy));
  DWORD flags = 0;
  ASSERT_TRUE(policy.Get(&flags));
  EXPECT_EQ(flags & 0x1, 0u);
}

}  // namespace
