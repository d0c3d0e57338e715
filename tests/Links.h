// Links and other names of files for the tests: symbolic links of Windows (which need the
// right to make links: an elevated prompt, or developer mode), Unix symbolic links under
// Wine, whose CreateSymbolicLinkW makes nothing (made by ln, through Wine's own way of
// starting a Unix program), and folders reached by a UNC path.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "UnderWine.h"

// The Unix path of a Windows path under Wine; empty elsewhere.
inline std::string UnixPathOf(const std::string& path) {
  using TUnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return "";
  const std::wstring wide(path.begin(), path.end());  // the tests' paths are ASCII
  char* name = unixName(wide.c_str());
  if (!name) return "";
  const std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a Unix program under Wine with these arguments, the program's path first, and
// waits for it; false when it cannot be started.
inline bool RunUnixProgram(std::vector<std::string> arguments) {
  using TSpawn = LONG(CDECL*)(char* const*, int);
  const auto spawn = reinterpret_cast<TSpawn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  if (!spawn) return false;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return spawn(argv.data(), 1) == 0;
}

// Removes every Unix link below folder under Wine, where a Windows call cannot remove a
// link whose file is gone; nothing elsewhere.
inline void RemoveUnixLinks(const std::string& folder) {
  const std::string unixFolder = UnderWine() && IsFolder(folder) ? UnixPathOf(folder) : "";
  if (!unixFolder.empty()) RunUnixProgram({"/usr/bin/find", unixFolder, "-type", "l", "-delete"});
}

// Removes the Unix links below a folder when it goes out of scope, before the folder is.
class TUnixLinksRemoved {
 public:
  explicit TUnixLinksRemoved(std::string folder) : FFolder(std::move(folder)) {}
  ~TUnixLinksRemoved() { RemoveUnixLinks(FFolder); }
  TUnixLinksRemoved(const TUnixLinksRemoved&) = delete;
  TUnixLinksRemoved& operator=(const TUnixLinksRemoved&) = delete;

 private:
  std::string FFolder;
};

enum class TLinkKind {
  Windows,  // a symbolic link of Windows, a reparse point
  Unix      // under Wine, a symbolic link of the file system below it
};

// The kind of symbolic link that the system at hand makes.
inline TLinkKind NativeLinkKind() {
  return UnderWine() ? TLinkKind::Unix : TLinkKind::Windows;
}

// Why links of that kind cannot be made on the system at hand, for a test to skip with:
// Unix links are made only under Wine, and Windows links only on Windows (Wine 8's
// CreateSymbolicLinkW answers TRUE and makes nothing). Empty where they can.
inline std::string LinkKindMissing(TLinkKind kind) {
  if (kind == TLinkKind::Unix && !UnderWine()) return "Unix links are made only under Wine";
  if (kind == TLinkKind::Windows && UnderWine()) {
    return "Wine's CreateSymbolicLinkW answers TRUE and makes no link";
  }
  return "";
}

// Makes link a symbolic link of that kind to target (a file or a folder, by its full
// path), where the kind can be made (LinkKindMissing). Gives why it could not, for a
// test to fail with; empty when the link is there.
inline std::string MakeSymbolicLink(TLinkKind kind, const std::string& target,
                                    const std::string& link) {
  if (const std::string missing = LinkKindMissing(kind); !missing.empty()) return missing;
  if (kind == TLinkKind::Unix) {
    const std::string unixTarget = UnixPathOf(target), unixLink = UnixPathOf(link);
    if (unixTarget.empty() || unixLink.empty() ||
        !RunUnixProgram({"/bin/ln", "-s", unixTarget, unixLink}) ||
        GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return "ln could not be run through Wine";
    }
    return "";
  }
  const DWORD flags = IsFolder(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(),
                           flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      !CreateSymbolicLinkA(link.c_str(), target.c_str(), flags)) {
    return "no symbolic link can be made here (error " + std::to_string(GetLastError()) +
           "): run the tests elevated or in developer mode";
  }
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return "CreateSymbolicLink reported a link that is not there";
  }
  return "";
}

// Renames the link at link over path in one step, whatever path holds: under Wine through
// the Unix rename, since Wine's MoveFileEx moves the file that a Unix link leads to.
inline bool MoveLinkOver(const std::string& link, const std::string& path) {
  if (NativeLinkKind() == TLinkKind::Unix) {
    const std::string unixLink = UnixPathOf(link), unixPath = UnixPathOf(path);
    return !unixLink.empty() && !unixPath.empty() &&
           RunUnixProgram({"/bin/mv", "-fT", unixLink, unixPath});
  }
  return MoveFileExA(link.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A folder of the test's own that is also reached by a UNC path, removed with everything
// in it. On Windows it is a temporary folder on drive C: reached through the
// administrative share \\localhost\C$ (which needs an elevated prompt); under Wine, whose
// UNC paths lead to dosdevices\unc\HOST\SHARE of its prefix, it is a share folder there.
class TUncFolder {
 public:
  TUncFolder() {
    if (UnderWine()) {
      // C:\ is the prefix's dosdevices\c:, a link to drive_c.
      std::string dosDevices = UnixPathOf("C:\\");
      const size_t drive = dosDevices.rfind("/c:");
      if (drive == std::string::npos) return;
      dosDevices.resize(drive);
      for (char& c : dosDevices) c = c == '/' ? '\\' : c;
      const std::string unc = "Z:" + dosDevices + "\\unc", host = unc + "\\localhost";
      const std::string share = "stelvane-tests." + std::to_string(GetCurrentProcessId());
      CreateDirectoryA(unc.c_str(), nullptr);
      CreateDirectoryA(host.c_str(), nullptr);
      FLocal = host + "\\" + share;
      FUnc = "\\\\localhost\\" + share;
      CreateDirectoryA(FLocal.c_str(), nullptr);
    } else if (FTemp.path().compare(0, 3, "C:\\") == 0) {
      FLocal = FTemp.path();
      FUnc = "\\\\localhost\\C$\\" + FTemp.path().substr(3);
    }
  }
  ~TUncFolder() {
    if (UnderWine() && !FLocal.empty()) RemoveTree(FLocal);
  }
  TUncFolder(const TUncFolder&) = delete;
  TUncFolder& operator=(const TUncFolder&) = delete;

  // Why the folder cannot be had, for a test to skip with; empty when it is there.
  std::string Missing() const {
    if (FLocal.empty()) return "no folder on drive C: and no Wine prefix to share";
    if (!IsFolder(FUnc))
      return FUnc +
             " cannot be reached (an administrative share needs "
             "an elevated prompt)";
    return "";
  }
  // The folder as a local path, and as a UNC path, without a trailing backslash.
  const std::string& Local() const { return FLocal; }
  const std::string& Unc() const { return FUnc; }

 private:
  TempFolder FTemp;
  std::string FLocal, FUnc;
};
