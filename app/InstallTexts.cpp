#include "InstallTexts.h"

#include "SysErrorMessage.h"

std::string RefusalText(int32_t ErrorCode) {
  return "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #" +
         std::to_string(ErrorCode);
}

std::string ReplacementFailureText(uint32_t SystemError) {
  return "Stelvane.exe could not be replaced.\r" + SysErrorMessage(SystemError) +
         "\rNothing was changed. Close Stelvane and any program that uses it, then press "
         "Install again.";
}

namespace {

constexpr const char* kLockUnusable =
    "Another account holds the install lock of the Service Pack, and its access list shuts "
    "this one out";

}  // namespace

std::string LockUnusableText(uint32_t SystemError) {
  return std::string(kLockUnusable) + ".\r" + SysErrorMessage(SystemError) +
         "\rNothing was changed. Restart Windows, then press Install again.";
}

std::string LockUnusableLogLine(uint32_t SystemError) {
  return std::string(kLockUnusable) + ": " + SysErrorMessage(SystemError) +
         " Nothing was done; restart Windows, then install again";
}

namespace {

constexpr const char* kUncarriedPath =
    "The folder's name holds characters that this Windows cannot pass to the service pack";
constexpr const char* kUncarriedPathAdvice =
    "Install the service pack on Windows 10 version 1903 or later, or rename the folder.";

}  // namespace

std::string UncarriedPathText(const std::string& Path) {
  return std::string(kUncarriedPath) + ":\r" + Path + "\r" + kUncarriedPathAdvice;
}

std::string UncarriedPathLogLine(const std::string& Path) {
  return std::string(kUncarriedPath) + ": " + Path + ". " + kUncarriedPathAdvice;
}

std::string LeftoverKeptLogLine(const std::string& Name, TLeftoverKept Why, uint32_t Error) {
  // In the order of TLeftoverKept.
  static const char* const kWhy[] = {"it is a folder",
                                     "it is a link to another file",
                                     "the file has other names too",
                                     "another program holds it open",
                                     "it is not a leftover of this service pack (other bytes)",
                                     "it cannot be opened, read or removed: "};
  static_assert(sizeof kWhy / sizeof kWhy[0] == static_cast<size_t>(TLeftoverKept::Unreadable) + 1);
  const std::string line = "Kept " + Name + " beside the target: " + kWhy[static_cast<int>(Why)];
  return Why == TLeftoverKept::Unreadable ? line + SysErrorMessage(Error) : line;
}
