#include "InstallRules.h"

#include "PathSplit.h"

bool IsStelvaneExe(const std::string& Path) {
  std::string name = Path.substr(FileNameStart(Path, "\\:"));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name == "STELVANE.EXE";
}

int FailedChecks(int64_t Size, bool HasHelpFile) {
  const bool sizeAccepted = Size >= kSmallestAcceptedSize && Size <= kLargestAcceptedSize;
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
  const uint32_t k = (sum & 0xFF) ^ ((sum >> 8) & 0xFF);
  return static_cast<int32_t>(1000 + 10 * k);
}
