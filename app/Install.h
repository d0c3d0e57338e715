// The Install command's decisions and texts, and the checks that need no window: the
// name check, the window of accepted sizes, the help-file rule, the refusal's error code
// and the texts of the command's error boxes; the help-file listing and the
// machine-dependent base of the error code.
#pragma once

#include <cstdint>
#include <string>

// The accepted sizes of the chosen Stelvane.exe, both ends included.
constexpr int64_t kSmallestAcceptedSize = 2250000;
constexpr int64_t kLargestAcceptedSize = 2400000;

constexpr const char* kWrongNameText = "Please select the file STELVANE.EXE";

// Whether the file-name part of Path (after its last backslash or colon) is
// "STELVANE.EXE" once the letters a to z, and only they, are upper-cased.
bool IsStelvaneExe(const std::string& Path);

// The checks that a measured Stelvane.exe fails, added up as its refusal's error code
// counts them: 1 without a help file beside it, 2 for a size outside the accepted
// window. 0 means that it is accepted and the install goes on.
int FailedChecks(int64_t Size, bool HasHelpFile);

// The refusal's text for an error code: the sentence, a carriage return, the code.
std::string RefusalText(int32_t ErrorCode);

// The text of the box for a replacement of Stelvane.exe that failed with the system
// error code SystemError: what failed, the system's text for why, and what to do.
std::string ReplacementFailureText(uint32_t SystemError);

// The names in Folder that match Pattern, joined by CR LF; empty when Folder is empty
// or nothing matches. Without DirectoriesOnly every file counts, hidden and system ones
// included, and no folder; with it only folders that are neither hidden nor system.
std::string ListFolder(std::string Folder, const std::string& Pattern, bool DirectoriesOnly);

// 1000 + 10 * k, k from 0 to 255, computed from the volume serial number of C:\, the
// computer name and the system's version word in wrapping 32-bit arithmetic.
int32_t ErrorCodeBaseOf(uint32_t VolumeSerial, const std::string& ComputerName,
                        uint32_t VersionWord);

// ErrorCodeBaseOf for this machine.
int32_t ErrorCodeBase();
