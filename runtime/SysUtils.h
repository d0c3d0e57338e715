// Windows-side helpers of the run-time layer: a typed file of 1-byte records whose
// open, size and close raise EInOutError with the system's text on failure, the
// directory search, owners of kernel, search and registry key handles, the identity of
// a file, the names that Windows takes for devices, and the loading of a system DLL.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "FileIdentity.h"

struct TCloseHandle {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// A kernel handle closed when its owner goes. INVALID_HANDLE_VALUE, which CreateFileA
// gives when it fails, counts as no handle.
class TOwnedHandle : public std::unique_ptr<void, TCloseHandle> {
 public:
  TOwnedHandle() = default;
  explicit TOwnedHandle(HANDLE handle)
      : unique_ptr(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
};

struct TRegCloseKey {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
// An open registry key, closed when its owner goes.
using TOwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TRegCloseKey>;

struct TFindClose {
  void operator()(HANDLE search) const { FindClose(search); }
};
// A directory search handle of FindFirstFileA, closed however the search ends; a search
// that could not start counts as no handle.
class TFindHandle : public std::unique_ptr<void, TFindClose> {
 public:
  explicit TFindHandle(HANDLE search)
      : unique_ptr(search == INVALID_HANDLE_VALUE ? nullptr : search) {}
};

// Attribute bits of the directory search.
enum : DWORD {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20
};

struct TSearchRec {
  std::string Name;
  DWORD Attr;
};

// The entries matching pattern, in the order the system yields them. Hidden, system,
// volume-label and directory entries come only when mask names their attribute; an
// empty result when nothing matches or the search cannot start.
std::vector<TSearchRec> FindFiles(const std::string& pattern, DWORD mask);

// A file opened like the run-time's typed files in file mode 2: for reading and
// writing, sharing both with others, only when it already exists.
class TTypedFile {
 public:
  void Reset(const std::string& fileName);
  int64_t FileSize() const;  // in records of 1 byte
  // Which file is open: none when it is not, or the system cannot tell.
  std::optional<TFileIdentity> Identity() const;
  void Close();

 private:
  TOwnedHandle FHandle;
};

// The identity of an open file, or of the file or folder at path; none when it cannot be
// opened or asked.
std::optional<TFileIdentity> FileIdentityOf(HANDLE file);
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

// The path through which the system reaches the open file, links followed, in the
// "\\?\" form: with its drive letter, else with its volume's GUID (a volume mounted in a
// folder has no letter); empty when the system cannot tell.
std::string FinalPathOf(HANDLE file);

// Whether Windows takes name (a file name without folder, text of the system code page)
// for a device in any folder: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with one
// digit (superscripts one to three included), with or without an extension or trailing
// blanks.
bool IsDeviceName(const std::string& name);

// The DLL name (such as "comdlg32.dll") of the system folder, loaded by its full path, its
// own imports searched for from there first, so that no DLL of those names beside the
// program or in the current folder is loaded; null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);

// The function name of module as a pointer of type F; null when either is missing.
template <class F>
F ProcAddress(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                : nullptr;
}
