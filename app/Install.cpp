#include "Install.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Crc32.h"
#include "Errors.h"
#include "Folders.h"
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

std::string FullTargetPath(const std::string& Target) {
  // Each call gives the length it needs when the buffer is too small; the second one
  // fits unless the file was renamed meanwhile.
  const auto ask = [](auto resolve, const std::string& path) {
    std::string result(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      const DWORD length = resolve(path.c_str(), result.data(), static_cast<DWORD>(result.size()));
      if (length == 0) return path;
      if (length < result.size()) return result.substr(0, length);
      result.assign(length, '\0');
    }
    return path;
  };
  const std::string full =
      ask([](const char* path, char* buffer,
             DWORD size) { return GetFullPathNameA(path, size, buffer, nullptr); },
          Target);
  return ask(GetLongPathNameA, full);
}

TInstallOutcome CheckTarget(const std::string& Path) {
  InstallLog.Write({"Target: ", Path});
  const bool nameAccepted = IsStelvaneExe(Path);
  InstallLog.Write({"Name check: ", Outcome(nameAccepted), " (STELVANE.EXE)"});
  if (!nameAccepted) return {TInstallOutcome::WrongName};

  int64_t size = 0;
  try {
    size = MeasureTarget(Path);
  } catch (const EInOutError& error) {
    TInstallOutcome unusable{TInstallOutcome::TargetUnusable};
    unusable.SystemError = static_cast<uint32_t>(error.ErrorCode);
    return unusable;
  }
  const std::string folder = ExtractFilePath(Path);
  std::string helpFiles;
  const std::string listed = ListFolder(folder, "*.chm", false);
  for (size_t start = 0; start < listed.size();) {
    const size_t end = std::min(listed.find("\r\n", start), listed.size());
    const std::string name = listed.substr(start, end - start);
    // A log that the command line put there is not the installation's help file.
    if (!InstallLog.Is(folder + name)) helpFiles += (helpFiles.empty() ? "" : ", ") + name;
    start = end + 2;
  }
  const int failed = FailedChecks(size, !helpFiles.empty());
  InstallLog.Write({"Size: ", std::to_string(size), " bytes"});
  InstallLog.Write({"Help files: ", helpFiles.empty() ? "none" : helpFiles});
  InstallLog.Write({"Size check: ", Outcome(!(failed & kSizeOutsideWindow)), " (",
                    std::to_string(kSmallestAcceptedSize), " to ",
                    std::to_string(kLargestAcceptedSize), " bytes)"});
  InstallLog.Write(
      {"Help file check: ", Outcome(!(failed & kNoHelpFile)), " (*.chm beside the target)"});
  if (!failed) return {TInstallOutcome::WouldReplace};
  TInstallOutcome refused{TInstallOutcome::Refused};
  refused.ErrorCode = ErrorCodeBase() + failed;
  return refused;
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

TInstallOutcome ReplaceTarget(TFileStorage& Storage, const std::string& Folder) {
  const std::string path = Folder + "Stelvane.exe";
  InstallLog.Write({"Replacing ", path, " with the carried Stelvane.exe"});
  if (!Storage.ReplaceFile(0, path)) {
    TInstallOutcome failed{TInstallOutcome::ReplaceFailed};
    failed.SystemError = Storage.LastError();
    return failed;
  }
  TInstallOutcome replaced{TInstallOutcome::Replaced};
  uint32_t crc = 0;
  if (ReadInPieces(path, [&crc](const uint8_t* piece, size_t size) {
        crc = Crc32(piece, size, crc);
        return true;
      })) {
    replaced.Crc = crc;
  }
  return replaced;
}

TInstallLock::TInstallLock() : FMutex(CreateMutexA(nullptr, FALSE, kInstallMutexName)) {
  if (!FMutex) return;
  const DWORD wait = WaitForSingleObject(FMutex.get(), 0);
  FHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

TInstallLock::~TInstallLock() {
  if (FHeld) ReleaseMutex(FMutex.get());
}
