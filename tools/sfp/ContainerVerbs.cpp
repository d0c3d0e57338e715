#include "ContainerVerbs.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "FileStorage.h"
#include "Folders.h"
#include "PathSplit.h"
#include "StoredData.h"
#include "StoredDataLocator.h"
#include "Streams.h"
#include "SysUtils.h"
#include "VerbFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where a command-line path has a folder part: Windows takes '/' as it takes '\\'.
constexpr char kCommandLineSeparators[] = "\\/:";

// A name in quotes, on one line whatever bytes it holds.
std::string Quoted(const std::string& name) {
  return '"' + Printable(name) + '"';
}

// The part of a command-line path after its last separator or drive colon.
std::string FileNamePart(const std::string& path) {
  return path.substr(FileNameStart(path, kCommandLineSeparators));
}

// A command-line folder with backslashes for its slashes, which Windows takes alike,
// and a trailing one: the component makes the missing folders of a name at its
// backslashes.
std::string FolderWithTrailingBackslash(std::string folder) {
  for (size_t i = 0; i < folder.size(); i += CharacterLength(folder, i)) {
    if (folder[i] == '/') folder[i] = '\\';
  }
  return IncludeTrailingPathDelimiter(folder);
}

// The first problem among names: one that is unsafe, or two that Windows takes for
// the same file (it compares names without regard to case). Empty when there is none.
std::string NamesProblem(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string unsafe = UnsafeStoredName(name);
    if (!unsafe.empty()) return "stored name " + Quoted(name) + " is refused: " + unsafe;
    // Not LetterCase.h: the file system folds every letter of the code page, not a to z only.
    std::string folded = name;
    CharUpperBuffA(folded.data(), static_cast<DWORD>(folded.size()));
    if (!seen.insert(folded).second) {
      return "two stored names denote the same file " + Quoted(name);
    }
  }
  return "";
}

// Fills storage with the stored files of the container, form or executable at path.
// On failure says why in one line naming path.
bool ReadStorage(const std::string& path, TFileStorage& storage, std::ostream& err) {
  Bytes bytes;
  if (!ReadInput(path, bytes, err)) return false;
  StoredDataLocation where;
  std::string problem;
  if (!LocateStoredData(bytes.data(), bytes.size(), where, problem)) {
    err << "sfp: " << path << ": " << problem << '\n';
    return false;
  }
  // A form leaves out "StoredData" when the component carries no files: a container
  // of no files stands for it.
  TMemoryStream noFiles;
  if (!where.present) {
    WriteContainerHeader(noFiles, 0);
    where.container = noFiles.Memory();
    where.size = noFiles.Bytes().size();
  }
  try {
    TReadOnlyMemoryStream stream(where.container, static_cast<int64_t>(where.size));
    storage.ReadStoredData(stream);
  } catch (const EReadError&) {
    err << "sfp: " << path << ": The stored data is damaged (contents cut short)\n";
    return false;
  } catch (const std::exception& e) {
    err << "sfp: " << path << ": " << Printable(e.what()) << '\n';
    return false;
  }
  return true;
}

std::vector<std::string> StoredNames(const TFileStorage& storage) {
  std::vector<std::string> names;
  for (int i = 0; i < storage.Files().Count(); ++i)
    names.push_back(storage.Files().Items(i)->Name());
  return names;
}

}  // namespace

std::string UnsafeStoredName(const std::string& name) {
  if (name.empty()) return "it is empty";
  for (size_t i = 0; i < name.size(); i += CharacterLength(name, i)) {
    // The second byte of a double-byte character may look like a backslash.
    if (CharacterLength(name, i) != 1) continue;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/') return "it contains a folder separator";
    if (c == ':') return "it names a drive or a stream";
    if (c < 0x20 || std::strchr("<>\"|?*", c)) {
      return "it contains a character that file names cannot hold";
    }
  }
  if (EndsInsideCharacter(name)) return "it ends inside a double-byte character";
  if (name.find("..") != std::string::npos) return "it contains ..";
  // Windows would drop a trailing dot or space and write another name.
  if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a space";
  if (IsDeviceName(name)) return "it is the name of a device";
  return "";
}

int RunCreate(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& outPath = operands[0];
  const std::vector<std::string> inPaths(operands.begin() + 1, operands.end());
  std::vector<std::string> names;
  for (const std::string& path : inPaths) names.push_back(FileNamePart(path));
  const std::string problem = NamesProblem(names);
  if (!problem.empty()) {
    err << "sfp: cannot create " << outPath << ": " << problem << '\n';
    return kSfpFailed;
  }
  TFileStorage storage(nullptr);
  for (size_t i = 0; i < inPaths.size(); ++i) {
    Bytes contents;
    if (!ReadInput(inPaths[i], contents, err)) return kSfpFailed;
    if (!FitsInStoredRecord(static_cast<int64_t>(contents.size()))) {
      err << "sfp: " << inPaths[i] << ": too large to store (" << contents.size() << " bytes)\n";
      return kSfpFailed;
    }
    storage.AddFile(names[i], contents.data(), static_cast<int64_t>(contents.size()));
  }
  TMemoryStream packed;
  storage.WriteStoredData(packed);
  return WriteOutput(outPath, packed.Memory(), packed.Bytes().size(), err);
}

int RunList(const Operands& operands, std::ostream& out, std::ostream& err) {
  TFileStorage storage(nullptr);
  if (!ReadStorage(operands[0], storage, err)) return kSfpFailed;
  out << (storage.Packed() ? "packed" : "legacy") << '\n';
  for (int i = 0; i < storage.Files().Count(); ++i) {
    const TStoredFile& file = *storage.Files().Items(i);
    out << file.Size() << '\t' << file.Name() << '\n';
  }
  return kSfpOk;
}

int RunExtract(const Operands& operands, std::ostream&, std::ostream& err) {
  const std::string& inPath = operands[0];
  const std::string& dir = operands[1];
  if (dir.empty()) {
    // An empty folder would become the root of the current drive.
    err << "sfp: extract needs a folder name (try 'sfp --help')\n";
    return kSfpUsage;
  }
  TFileStorage storage(nullptr);
  if (!ReadStorage(inPath, storage, err)) return kSfpFailed;
  const std::string problem = NamesProblem(StoredNames(storage));
  if (!problem.empty()) {
    err << "sfp: " << inPath << ": " << problem << "; nothing was extracted\n";
    return kSfpFailed;
  }
  const std::string folder = FolderWithTrailingBackslash(dir);
  for (int i = 0; i < storage.Files().Count(); ++i) {
    // The component writes each file whole beside its target and then moves it there,
    // creating the folder when missing.
    const std::string target = folder + storage.Files().Items(i)->Name();
    if (!storage.ExtractFile(i, target)) {
      err << "sfp: cannot write " << target << '\n';
      return kSfpFailed;
    }
  }
  return kSfpOk;
}
