// What the updater says to the user: the texts of its boxes (RunEnd.h says which end shows
// which), and the log's lines that need more than a fixed text. No Windows call: also
// built natively, under the sanitizers.
#pragma once

#include <cstdint>
#include <string>

#include "FileReplace.h"

constexpr const char* kWrongNameText = "Please select the file STELVANE.EXE";
constexpr const char* kSuccessText = "Service pack 3 successfully installed";
constexpr const char* kDamagedText =
    "This service pack is damaged and cannot install anything.\r"
    "Please obtain Stelvane 4.0 Service Pack 3 again.";
constexpr const char* kTargetChangedText =
    "Stelvane.exe could not be replaced.\r"
    "Stelvane.exe changed after the checks: nothing was written.\r"
    "Press Install again to check the file anew.";
constexpr const char* kAnotherCopyText =
    "Another copy of the Service Pack is installing. Wait until it has finished, then press "
    "Install again.";

// The refusal's text for an error code: the sentence, a carriage return, the code.
std::string RefusalText(int32_t ErrorCode);

// The text of the box for a replacement of Stelvane.exe that failed with the system
// error code SystemError: what failed, the system's text for why, and what to do.
std::string ReplacementFailureText(uint32_t SystemError);

// The install lock's name is held by another account whose access list shuts this one
// out (the system error code SystemError says how): the text of the box, and the log's
// line.
std::string LockUnusableText(uint32_t SystemError);
std::string LockUnusableLogLine(uint32_t SystemError);

// A path, from the open dialog or the command line, that this Windows could not pass to
// the program whole: its code page (not UTF-8 before Windows 10 1903) cannot hold some
// of its characters, which Path shows as '?'. The text of the box, and the log's line.
std::string UncarriedPathText(const std::string& Path);
std::string UncarriedPathLogLine(const std::string& Path);

// A target's path longer than the checks take (kLongestTargetPath): the text of the box,
// and the log's line.
std::string TooLongPathText(const std::string& Path);
std::string TooLongPathLogLine(const std::string& Path);

// The log's line for a file of the replacement's temporary naming that was left beside
// the target: its name and why it stays (the system's error code Error for Unreadable).
std::string LeftoverKeptLogLine(const std::string& Name, TLeftoverKept Why, uint32_t Error);
