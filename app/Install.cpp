#include "Install.h"

#include <windows.h>

#include "SysUtils.h"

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
