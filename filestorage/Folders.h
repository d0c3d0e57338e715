// Destination folders and the file-system and registry helpers of the file storage.
//
// Free functions without state. A failure of the file system or the registry never
// raises: it becomes the result (false, an empty text or -1). Paths are texts of the
// system code page with the backslash as separator. A text "with a trailing
// delimiter" ends in a backslash that stands as a character of its own (a trail byte
// of a double-byte character does not count); an empty text becomes a single one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The base folder of the destination of extracted files. Held in one byte.
enum TToplevelDir : uint8_t {
  tdCurrentDir,  // the folder of the running executable, not the working directory
  tdWindowsDir,
  tdTempDir,
  tdSystemDir,
  tdMediaDir,      // the Windows folder's MEDIA
  tdCursorsDir,    // the Windows folder's CURSORS
  tdHelpDir,       // the Windows folder's HELP
  tdSamplesDir,    // the Windows folder's SAMPLES
  tdDesktop,       // shell folder "Desktop"
  tdProgramFiles,  // "Program Files" on the drive of the Windows folder
  tdMyDocuments,   // shell folder "Personal"
  tdMyPictures,    // shell folder "My Pictures"
  tdAppData,       // shell folder "AppData"
  tdNone           // Subdirectory alone, exactly as given
};

// The folder into which a stored file goes when no target name is given: the base
// folder with a trailing delimiter, followed by Subdirectory with a trailing
// delimiter and without its leading backslashes (nothing when Subdirectory holds only
// backslashes). Ends in a backslash for every ToplevelDir but tdNone, which gives
// Subdirectory unchanged. A shell folder that cannot be read gives an empty base, so
// the folder lies at the root of the current drive.
std::string ResolveExtractFolder(TToplevelDir ToplevelDir, const std::string& Subdirectory);

// The folders of the running system from which the base folders come. A test derives
// from it to give the folders of another system.
class TSystemFolders {
 public:
  virtual ~TSystemFolders() = default;
  // The Windows, system and temporary folders, each with a trailing delimiter.
  virtual std::string WindowsFolder() const;
  virtual std::string SystemFolder() const;
  virtual std::string TempFolder() const;
  // The full path of the running executable; empty when the system cannot give it.
  virtual std::string ExecutablePath() const;
};

// ResolveExtractFolder with the folders that Folders gives in place of the running
// system's; the shell folders still come from the registry.
std::string ResolveExtractFolder(TToplevelDir ToplevelDir, const std::string& Subdirectory,
                                 const TSystemFolders& Folders);

// Text with a trailing delimiter.
std::string IncludeTrailingPathDelimiter(const std::string& Path);

// Everything up to and including the last backslash or colon; empty without either.
std::string ExtractFilePath(const std::string& FileName);

// What follows the last backslash or colon; the whole name without either.
std::string ExtractFileName(const std::string& FileName);

// Text without its leading run of Ch.
std::string StripLeadingChars(const std::string& Text, char Ch);

// The Windows, system and temporary folders with a trailing delimiter, whatever their
// length. A failed query gives a single backslash.
std::string WindowsFolderPath();
std::string SystemFolderPath();
std::string TempFolderPath();

// Asks the system to create every folder of the directory part of FileName, outer
// first: one request at each backslash, for the text up to and including it. Folders
// that exist or cannot be created are passed over silently.
void CreateFileFolders(const std::string& FileName);

// True when Path names an existing folder.
bool FolderExists(const std::string& Path);

// True when Path names an existing folder that holds no entry besides "." and "..";
// hidden and system entries count. False also when the folder cannot be listed.
bool FolderIsEmpty(const std::string& Path);

// Size of the file in bytes, -1 when it cannot be opened (missing, a folder, refused)
// or measured.
int64_t FileSize64(const std::string& FileName);

// Opens SubKey (leading backslashes ignored) below Key with the access mask. On
// success Key holds the opened key, which the caller closes; on failure Key is not
// to be used.
bool OpenRegistryKey(HKEY& Key, const std::string& SubKey, REGSAM Access);

// Reads the value into Buffer. ValueType and BufferSize come in preset by the caller
// (BufferSize: the capacity of Buffer) and go out as the value's type and the number
// of bytes returned. A REG_SZ value of zero bytes counts as not read.
bool QueryRegistryValue(HKEY Key, const std::string& ValueName, DWORD& ValueType, DWORD& BufferSize,
                        BYTE* Buffer);

// Reads a string value of at most 1024 bytes. Value is its text up to the first NUL
// within the bytes returned, empty when the key or the value cannot be read. The
// result is true when the key could be opened, whether or not the value was read.
bool ReadRegistryString(HKEY Root, const std::string& KeyPath, const std::string& ValueName,
                        std::string& Value);
