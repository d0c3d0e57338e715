/*
 * Builds the texts of the boxes and the log's lines from the same phrases, so that a box and its
 * line say the same thing. Box texts break lines with a carriage return. A log line joins the same
 * parts with ": " and ". " so that it stays one line. The system's text for an error code comes
 * from SysErrorMessage in both.
 */
#include "InstallTexts.h"

#include "InstallRules.h"
#include "KindTable.h"
#include "SysErrorMessage.h"

std::string RefusalText(int32_t ErrorCode) {
  // With code 1380 the box's second line reads "Errorcode: #1380".
  return "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #" +
         std::to_string(ErrorCode);
}

std::string ReplacementFailureText(uint32_t SystemError) {
  return "Stelvane.exe could not be replaced.\r" + SysErrorMessage(SystemError) +
         "\rNothing was changed. Close Stelvane and any program that uses it, then press "
         "Install again.";
}

namespace {

// Shared by LockUnusableText and LockUnusableLogLine. The box adds ".\r" before the system's text,
// and the log line adds ": ".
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

namespace {

std::string TooLongPath() {
  // The number comes from kLongestTargetPath, so the text follows the limit that the checks apply:
  // "longer than 259 characters".
  return "The path of Stelvane.exe is longer than " + std::to_string(kLongestTargetPath) +
         " characters, the longest that the service pack can check";
}

constexpr const char* kTooLongPathAdvice =
    "Install from a shorter path to the same file, such as a drive letter mapped to its "
    "folder (subst).";

}  // namespace

std::string TooLongPathText(const std::string& Path) {
  return TooLongPath() + ":\r" + Path + "\r" + kTooLongPathAdvice;
}

std::string TooLongPathLogLine(const std::string& Path) {
  return TooLongPath() + ": " + Path + ". " + kTooLongPathAdvice;
}

std::string LeftoverKeptLogLine(const std::string& Name, TLeftoverKept Why, uint32_t Error) {
  // kWhy is indexed by the value of Why, so row i must name the kind of value i.
  static constexpr struct {
    TLeftoverKept Kind;
    const char* Text;
  } kWhy[] = {
      {TLeftoverKept::Folder, "it is a folder"},
      {TLeftoverKept::Link, "it is a link to another file"},
      {TLeftoverKept::OtherNames, "the file has other names too"},
      {TLeftoverKept::Held, "another program holds it open"},
      {TLeftoverKept::OtherBytes, "it is not a leftover of this service pack (other bytes)"},
      {TLeftoverKept::Unreadable, "it cannot be opened, read or removed: "},
  };
  // Fails the build when a row is out of order or when TLeftoverKept gains a kind that has no row.
  static_assert(EachRowInItsPlace(kWhy, TLeftoverKept::Unreadable),
                "kWhy: one row for each TLeftoverKept, in its order");
  const std::string line =
      "Kept " + Name + " beside the target: " + kWhy[static_cast<int>(Why)].Text;
  // Only Unreadable carries an error. Its row ends in ": " so that the system's text follows it.
  // Every other kind ignores Error.
  return Why == TLeftoverKept::Unreadable ? line + SysErrorMessage(Error) : line;
}
