#include "Install.h"

#include <windows.h>

#include "FileReplace.h"
#include "Folders.h"
#include "SysUtils.h"

bool IsStelvaneExe(const std::string& Path) {
  std::string name = ExtractFileName(Path);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name == "STELVANE.EXE";
}

int FailedChecks(int64_t Size, bool HasHelpFile) {
  const bool sizeAccepted = Size >= kSmallestAcceptedSize && Size <= kLargestAcceptedSize;
  return (HasHelpFile ? 0 : 1) + (sizeAccepted ? 0 : 2);
}

std::string RefusalText(int32_t ErrorCode) {
  return "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #" +
         std::to_string(ErrorCode);
}

std::string ReplacementFailureText(uint32_t SystemError) {
  return "Stelvane.exe could not be replaced.\r" + SysErrorMessage(SystemError) +
         "\rNothing was changed. Close Stelvane and any program that uses it, then press "
         "Install again.";
}

std::string ListFolder(std::string Folder, const std::string& Pattern, bool DirectoriesOnly) {
  std::string result;
  if (Folder.empty()) return result;
  if (Folder.back() != '\\') Folder += '\\';
  const DWORD mask = DirectoriesOnly ? faDirectory : faReadOnly | faHidden | faSysFile | faArchive;
  for (const TSearchRec& entry : FindFiles(Folder + Pattern, mask)) {
    if (DirectoriesOnly && !(entry.Attr & faDirectory)) continue;
    if (entry.Name == "." || entry.Name == "..") continue;
    if (!result.empty()) result += "\r\n";
    result += entry.Name;
  }
  return result;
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

int32_t ErrorCodeBase() {
  DWORD serial = 0;
  char volumeName[260];
  if (!GetVolumeInformationA("C:\\", volumeName, sizeof volumeName, &serial, nullptr, nullptr,
                             nullptr, 0)) {
    serial = 0;
  }
  char name[260];
  DWORD size = sizeof name;
  const std::string computerName = GetComputerNameA(name, &size) ? std::string(name, size) : "";
  return ErrorCodeBaseOf(serial, computerName, GetVersion());
}
