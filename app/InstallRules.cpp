/*
 * Pure rules that take only strings and numbers: the name tests look at a path's last component,
 * FailedChecks adds up the refusal's flags, and ErrorCodeBaseOf folds machine values into the base
 * of the code.
 */
#include "InstallRules.h"

#include <algorithm>

#include "LetterCase.h"
#include "PathSplit.h"

bool IsStelvaneExe(const std::string& Path) {
  return UpperCaseLetters(Path.substr(FileNameStart(Path, "\\:"))) == "STELVANE.EXE";
}

bool HasProgramOrHelpFileName(const std::string& Path) {
  const std::string name = LowerCaseLetters(Path.substr(FileNameStart(Path, "\\/")));
  // Each colon-separated part is tested, and the loop runs while start is at most name.size(), so
  // an empty last part is tested too: "a.exe:x" gives "a.exe" and "x".
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find(':', start), name.size());
    std::string part = name.substr(start, end - start);
    // A part of only dots and blanks gives npos + 1, which wraps to 0, so the whole part is
    // erased.
    part.erase(part.find_last_not_of(". ") + 1);
    for (const char* ending : {".exe", ".chm"}) {
      if (part.size() >= 4 && part.compare(part.size() - 4, 4, ending) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

int FailedChecks(int64_t Size, bool HasHelpFile) {
  const bool sizeAccepted = Size >= kSmallestAcceptedSize && Size <= kLargestAcceptedSize;
  // For example, a size of 2500000 with no help file gives 1 + 2 = 3.
  return (HasHelpFile ? 0 : kNoHelpFile) + (sizeAccepted ? 0 : kSizeOutsideWindow);
}

int32_t ErrorCodeBaseOf(uint32_t VolumeSerial, const std::string& ComputerName,
                        uint32_t VersionWord) {
  uint32_t sum = VolumeSerial;
  if (!ComputerName.empty()) {
    // Every step multiplies by the first character's code.
    const uint32_t first = static_cast<unsigned char>(ComputerName[0]);
    for (uint32_t i = 1; i <= ComputerName.size(); ++i) sum += i * first;
  }
  sum += VersionWord;
  sum ^= 0xBEEF;
  // k is the XOR of the two low bytes: a sum ending in 0x1234 gives 0x34 ^ 0x12 = 0x26 = 38, so
  // the base is 1380.
  const uint32_t k = (sum & 0xFF) ^ ((sum >> 8) & 0xFF);
  return static_cast<int32_t>(1000 + 10 * k);
}
