#include "ContainerVerbs.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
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
#include "ToolFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where a command-line path has a folder part: Windows takes '/' as it takes '\\'.
constexpr char kCommandLineSeparators[] = "\\/:";

// Names and error messages are shown on one line whatever bytes they hold.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string Quoted(const std::string& name) {
  return '"' + Printable(name) + '"';
}

// Calls visit with the index of every single-byte character of text in the system code
// page, skipping both bytes of a double-byte character, whose second byte may look
// like a backslash. Gives false when text ends inside a double-byte character.
template <typename Visit>
bool ForEachSingleByte(const std::string& text, Visit visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
      if (++i == text.size()) return false;
    } else {
      visit(i);
    }
  }
  return true;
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
    std::string folded = name;
    CharUpperBuffA(folded.data(), static_cast<DWORD>(folded.size()));
    if (!seen.insert(folded).second) {
      return "two stored names denote the same file " + Quoted(name);
    }
  }
  return "";
}

bool ReadInput(const std::string& path, Bytes& bytes, std::ostream& err) {
  std::string problem;
  if (ReadWholeFile(path, bytes, problem)) return true;
  err << "sfp: cannot read " << path << ": " << Printable(problem) << '\n';
  return false;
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
  std::string problem;
  const bool whole = ForEachSingleByte(name, [&](size_t i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!problem.empty()) return;
    if (c == '\\' || c == '/') {
      problem = "it contains a folder separator";
    } else if (c == ':') {
      problem = "it names a drive or a stream";
    } else if (c < 0x20 || std::strchr("<>\"|?*", c)) {
      problem = "it contains a character that file names cannot hold";
    }
  });
  if (!problem.empty()) return problem;
  if (!whole) return "it ends inside a double-byte character";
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
  std::string writeProblem;
  if (!WriteWholeFile(outPath, packed.Memory(), packed.Bytes().size(), writeProblem)) {
    err << "sfp: cannot write " << outPath << ": " << Printable(writeProblem) << '\n';
    return kSfpFailed;
  }
  return kSfpOk;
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
