// The rules of the Install command, as plain functions of what the checks found: the
// name check, the window of accepted sizes and the help-file rule, added up as the
// refusal's error code counts them, and the machine-dependent base of that code. No
// Windows call: also built natively, under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The accepted sizes of the chosen Stelvane.exe, both ends included.
constexpr int64_t kSmallestAcceptedSize = 2250000;
constexpr int64_t kLargestAcceptedSize = 2400000;

// The longest path of a target that the checks take, in UTF-16 characters: the folder's
// help files are searched for with calls that stop at the system's path limit (260 with
// the terminating NUL), "\\?\" forms included.
constexpr size_t kLongestTargetPath = 259;

// Whether the file-name part of Path (after its last backslash or colon) is
// "STELVANE.EXE" once the letters a to z, and only they, are upper-cased.
bool IsStelvaneExe(const std::string& Path);

// Whether the file name of Path is that of a program or a help file: a part of its last
// component (split at colons, as "C:name" and "name:stream" are, and without the
// trailing dots and blanks that Windows drops) ends in ".exe" or ".chm", in any letter
// case. Such a name is never the log's, so that the log cannot write into an
// installation of Stelvane.
bool HasProgramOrHelpFileName(const std::string& Path);

// The checks that a measured Stelvane.exe fails, added up as its refusal's error code
// counts them: kNoHelpFile without a help file beside it, kSizeOutsideWindow for a size
// outside the accepted window. 0 means that it is accepted and the install goes on.
constexpr int kNoHelpFile = 1;
constexpr int kSizeOutsideWindow = 2;
int FailedChecks(int64_t Size, bool HasHelpFile);

// 1000 + 10 * k, k from 0 to 255, computed from the volume serial number of C:\, the
// computer name and the system's version word in wrapping 32-bit arithmetic.
int32_t ErrorCodeBaseOf(uint32_t VolumeSerial, const std::string& ComputerName,
                        uint32_t VersionWord);
