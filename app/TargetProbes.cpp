/*
 * Probes the file system and the machine for the Install command. Folder listings feed the
 * help-file check and the list of installation files. FullTargetPath resolves the target before
 * its folder is searched. MeasureTarget records the identity of the file it measures.
 * HoldsCarriedFile then reads through ReadInPieces, which reopens the target by path and refuses
 * any file whose identity differs from the one recorded.
 */
#include "TargetProbes.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Folders.h"
#include "InstallRules.h"
#include "SysUtils.h"

namespace {

// Hands the bytes of target to take, piece by piece and in order, while take gives
// true. Gives whether the whole file was read and taken: opened by its path, it must be
// the file that its identity names.
template <class Take>
bool ReadInPieces(const TReplacementTarget& target, Take take) {
  // Sharing read, write and delete means another holder of the file does not block the comparison.
  const TOwnedHandle file(CreateFileA(target.File.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Refuses a file that was swapped in under the same name after measuring, before any byte is
  // read.
  if (!file || FileIdentityOf(file.get()) != target.Identity) return false;
  std::vector<uint8_t> piece(1 << 16);
  DWORD read = 0;
  while (ReadFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) {
    // A successful read of zero bytes is the end of the file. A failed ReadFile leaves the loop
    // and gives false.
    if (read == 0) return true;
    if (!take(piece.data(), static_cast<size_t>(read))) return false;
  }
  return false;
}

}  // namespace

std::vector<std::string> FolderEntries(std::string Folder, const std::string& Pattern,
                                       bool DirectoriesOnly) {
  std::vector<std::string> names;
  if (Folder.empty()) return names;
  // The separator lets Folder + Pattern form a search such as "C:\dir\*.chm" when Folder is given
  // as "C:\dir".
  if (Folder.back() != '\\') Folder += '\\';
  const DWORD mask = DirectoriesOnly ? faDirectory : faReadOnly | faHidden | faSysFile | faArchive;
  for (const TSearchRec& entry : FindFiles(Folder + Pattern, mask)) {
    // Entries without the directory attribute are dropped here, because the mask alone does not
    // exclude them.
    if (DirectoriesOnly && !(entry.Attr & faDirectory)) continue;
    if (entry.Name == "." || entry.Name == "..") continue;
    names.push_back(entry.Name);
  }
  return names;
}

std::string ListFolder(const std::string& Folder, const std::string& Pattern,
                       bool DirectoriesOnly) {
  std::string result;
  for (const std::string& name : FolderEntries(Folder, Pattern, DirectoriesOnly)) {
    // The separator goes between names only, so one name gives no CR LF and no match gives "".
    if (!result.empty()) result += "\r\n";
    result += name;
  }
  return result;
}

std::vector<std::string> HelpFilesBeside(const std::string& Path) {
  return FolderEntries(ExtractFilePath(Path), "*.chm", false);
}

std::vector<std::string> InstallationFiles(const std::string& Target) {
  if (Target.empty()) return {};
  // The target is resolved first, so a relative or short name finds its help files in the folder
  // Windows resolves it to, and every entry is a full path.
  const std::string target = FullTargetPath(Target);
  std::vector<std::string> files = {target};
  for (const std::string& name : HelpFilesBeside(target)) {
    files.push_back(ExtractFilePath(target) + name);
  }
  return files;
}

int32_t ErrorCodeBase() {
  DWORD serial = 0;
  char volumeName[260];
  if (!GetVolumeInformationA("C:\\", volumeName, sizeof volumeName, &serial, nullptr, nullptr,
                             nullptr, 0)) {
    // A failed query counts as serial 0 rather than whatever the call may have left behind.
    serial = 0;
  }
  char name[260];
  DWORD size = sizeof name;
  // On success size holds the name's length without its NUL. A failure gives an empty name, which
  // ErrorCodeBaseOf skips.
  const std::string computerName = GetComputerNameA(name, &size) ? std::string(name, size) : "";
  return ErrorCodeBaseOf(serial, computerName, GetVersion());
}

int64_t MeasureTarget(const std::string& Path, std::optional<TFileIdentity>& Identity) {
  TTypedFile file;
  file.Reset(Path);
  const int64_t size = file.FileSize();
  // The identity is read before Close, while the file that was measured is still open.
  Identity = file.Identity();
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
      // A length below the buffer's size means success, because the length then excludes the NUL.
      // A path of 300 characters first returns 301, the buffer grows to 301, and the second call
      // returns 300.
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

bool HoldsCarriedFile(const TFileStorage& Storage, const TReplacementTarget& Target) {
  // Stored file 0 is the carried Stelvane.exe.
  const TStoredFile& carried = *Storage.Files().Items(0);
  const uint8_t* const data = carried.Data().Memory();
  const size_t size = static_cast<size_t>(carried.Size());
  size_t compared = 0;
  // The length check stops a longer target before data is read past its end: 120 bytes against 100
  // carried fail. The final compared == size check rejects a shorter target.
  return ReadInPieces(Target,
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
