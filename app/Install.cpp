#include "Install.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Crc32.h"
#include "Errors.h"
#include "Folders.h"
#include "HexDigits.h"
#include "InstallLog.h"
#include "SysErrorMessage.h"
#include "SysUtils.h"

namespace {

const char* Outcome(bool passed) {
  return passed ? "passed" : "failed";
}

// Hands the bytes of the file at path to take, piece by piece and in order, while take
// gives true. Gives whether the whole file was read and taken.
template <class Take>
bool ReadInPieces(const std::string& path, Take take) {
  const TOwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::vector<uint8_t> piece(1 << 16);
  DWORD read = 0;
  while (ReadFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
    if (read == 0) return true;
    if (!take(piece.data(), static_cast<size_t>(read))) return false;
  }
  return false;
}

}  // namespace

bool IsStelvaneExe(const std::string& Path) {
  std::string name = ExtractFileName(Path);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name == "STELVANE.EXE";
}

int FailedChecks(int64_t Size, bool HasHelpFile) {
  const bool sizeAccepted = Size >= kSmallestAcceptedSize && Size <= kLargestAcceptedSize;
  return (HasHelpFile ? 0 : kNoHelpFile) + (sizeAccepted ? 0 : kSizeOutsideWindow);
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

int64_t MeasureTarget(const std::string& Path) {
  TTypedFile file;
  file.Reset(Path);
  const int64_t size = file.FileSize();
  file.Close();
  return size;
}

TCheckResult CheckTarget(const std::string& Path) {
  InstallLog.Write({"Target: ", Path});
  const bool nameAccepted = IsStelvaneExe(Path);
  InstallLog.Write({"Name check: ", Outcome(nameAccepted), " (STELVANE.EXE)"});
  if (!nameAccepted) return {TCheckResult::WrongName, 0};

  int64_t size = 0;
  try {
    size = MeasureTarget(Path);
  } catch (const EInOutError& error) {
    InstallLog.Write({"The target cannot be opened or measured: ", error.what()});
    throw;
  }
  std::string helpFiles = ListFolder(ExtractFilePath(Path), "*.chm", false);
  const int failed = FailedChecks(size, !helpFiles.empty());
  for (size_t at; (at = helpFiles.find("\r\n")) != std::string::npos;) {
    helpFiles.replace(at, 2, ", ");
  }
  InstallLog.Write({"Size: ", std::to_string(size), " bytes"});
  InstallLog.Write({"Help files: ", helpFiles.empty() ? "none" : helpFiles});
  InstallLog.Write({"Size check: ", Outcome(!(failed & kSizeOutsideWindow)), " (",
                    std::to_string(kSmallestAcceptedSize), " to ",
                    std::to_string(kLargestAcceptedSize), " bytes)"});
  InstallLog.Write(
      {"Help file check: ", Outcome(!(failed & kNoHelpFile)), " (*.chm beside the target)"});
  if (!failed) return {TCheckResult::Accepted, 0};
  const int32_t errorCode = ErrorCodeBase() + failed;
  InstallLog.Write({"Refused with error code ", std::to_string(errorCode)});
  return {TCheckResult::Refused, errorCode};
}

bool HoldsCarriedFile(const TFileStorage& Storage, const std::string& Path) {
  const TStoredFile& carried = *Storage.Files().Items(0);
  const uint8_t* const data = carried.Data().Memory();
  const size_t size = static_cast<size_t>(carried.Size());
  size_t compared = 0;
  return ReadInPieces(Path,
                      [&](const uint8_t* piece, size_t length) {
                        if (length > size - compared ||
                            !std::equal(piece, piece + length, data + compared)) {
                          return false;
                        }
                        compared += length;
                        return true;
                      }) &&
         compared == size;
}

uint32_t ReplaceTarget(TFileStorage& Storage, const std::string& Folder) {
  const std::string path = Folder + "Stelvane.exe";
  InstallLog.Write({"Replacing ", path, " with the carried Stelvane.exe"});
  if (!Storage.ReplaceFile(0, path)) {
    const uint32_t error = Storage.LastError();
    InstallLog.Write({"The replacement failed: ", SysErrorMessage(error)});
    return error;
  }
  if (InstallLog.IsOpen()) {
    uint32_t crc = 0;
    if (ReadInPieces(path, [&crc](const uint8_t* piece, size_t size) {
          crc = Crc32(piece, size, crc);
          return true;
        })) {
      InstallLog.Write({"Replaced: CRC-32 of the file on disk ", HexDigits(crc, 8)});
    } else {
      InstallLog.Write({"Replaced, but the file cannot be read back"});
    }
  }
  return 0;
}

TInstallLock::TInstallLock() : FMutex(CreateMutexA(nullptr, FALSE, kInstallMutexName)) {
  if (!FMutex) return;
  const DWORD wait = WaitForSingleObject(FMutex.get(), 0);
  FHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

TInstallLock::~TInstallLock() {
  if (FHeld) ReleaseMutex(FMutex.get());
}
