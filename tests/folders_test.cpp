/*
 * Tests a module that resolves extraction folders, queries system folders, checks folders and file
 * sizes, creates a file's parent folders, reads registry values and splits path text. Expected
 * values come either from direct Win32 queries (the SystemText wrappers) or from TGivenFolders,
 * which supplies fixed folders of another machine so that ResolveExtractFolder can be checked
 * without the running system. EnvironmentVariable and ShellFoldersOverride change process or
 * registry state only for their own lifetime and restore it in their destructors, so each test
 * leaves no trace. Parameterized suites pair a case table with one test body, and their printers
 * and name generators index kToplevelDirNames by enumerator value, so that table must follow the
 * order of TToplevelDir.
 */
#include "Folders.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"
#include "TestFiles.h"

// Enumerator names, for test names and messages.
const char* const kToplevelDirNames[] = {
    "tdCurrentDir",  "tdWindowsDir", "tdTempDir",    "tdSystemDir", "tdMediaDir",
    "tdCursorsDir",  "tdHelpDir",    "tdSamplesDir", "tdDesktop",   "tdProgramFiles",
    "tdMyDocuments", "tdMyPictures", "tdAppData",    "tdNone"};

// Found by argument-dependent lookup, hence outside the anonymous namespace.
static void PrintTo(TToplevelDir toplevelDir, std::ostream* os) {
  *os << kToplevelDirNames[toplevelDir];
}

namespace {

// Per-user key under HKEY_CURRENT_USER that ShellFoldersOverride rewrites and that
// MissingShellFolderTest reads back through ReadRegistryString.
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// ---------------------------------------------------------------------------------
// Fixtures: system folders, the environment, the registry.

// Text that a system query of the GetWindowsDirectory kind gives, read into a buffer
// large enough for any path; empty when the query fails.
template <typename Query>
std::string SystemText(Query query) {
  // The buffer is sized to the character count itself, so the query writes straight into the
  // string's contiguous storage.
  std::string text(32768, '\0');
  // The lambdas adapt each API's argument order to (buffer, size); GetTempPathA, for one, takes
  // the size first.
  const DWORD length = query(&text[0], static_cast<DWORD>(text.size()));
  // These queries return the copied length without the terminator on success, the needed size when
  // the buffer is too small, and zero on failure; only a length below the buffer size is a real
  // result, and anything else collapses to an empty string.
  text.resize(length < text.size() ? length : 0);
  return text;
}

std::string SystemWindowsFolder() {
  // GetWindowsDirectoryA gives the folder without a final backslash, so one is appended to match
  // the module's form; a failed query yields a lone backslash.
  return SystemText([](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); }) + "\\";
}

// Same as the Windows folder: one backslash is appended to the bare system directory.
std::string SystemSystemFolder() {
  return SystemText([](char* b, DWORD n) { return GetSystemDirectoryA(b, n); }) + "\\";
}

std::string SystemTempFolder() {
  // GetTempPathA already ends its result in a backslash, so nothing is appended; a failure or an
  // overlong path leaves the text empty, which TempFolderFollowsTmp relies on.
  return SystemText([](char* b, DWORD n) { return GetTempPathA(n, b); });
}

void MakeFolder(const std::string& path) {
  // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
  // failure here.
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// Names of the entries of a folder tree relative to it, each folder before its contents.
void ListTree(const std::string& folder, const std::string& prefix,
              std::vector<std::string>& names) {
  WIN32_FIND_DATAA entry;
  const HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &entry);
  // A missing path or a plain file gives no entries rather than an error.
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    // Skipping the self and parent entries keeps the recursion from walking into the same folder
    // or upward forever.
    if (name == "." || name == "..") continue;
    // The name is pushed before recursing, so a folder always precedes its contents, for example
    // "Outer" then "Outer\Inner".
    names.push_back(prefix + name);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(folder + "\\" + name, prefix + name + "\\", names);
  } while (FindNextFileA(listing, &entry));
  // Closed only after the loop ends, once FindNextFileA reports no more entries.
  FindClose(listing);
}

// Gives names relative to the folder; tests compare the whole vector, so an unexpected extra file
// or folder fails them.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  ListTree(folder, "", names);
  return names;
}

// Sets an environment variable of the process and puts the former value back afterwards.
class EnvironmentVariable {
 public:
  // name_ keeps the pointer only, so the name must outlive the object; the tests pass string
  // literals.
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    // With a null buffer the call returns the size needed including the terminator, and zero when
    // the variable is unset.
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    had_ = size > 0;
    if (had_) {
      former_.resize(size);
      // The second call returns the length without the terminator, which trims the string; for a
      // value "C:\T" the size is 5 and the result 4.
      former_.resize(GetEnvironmentVariableA(name, &former_[0], size));
    }
    // The new value applies to the whole process until the destructor runs.
    SetEnvironmentVariableA(name, value.c_str());
  }
  // Passing null deletes the variable, so one that was unset before is unset again.
  ~EnvironmentVariable() { SetEnvironmentVariableA(name_, had_ ? former_.c_str() : nullptr); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string former_;
};

// The byte count is taken from data exactly, so callers add any terminating NUL themselves; an
// ASSERT failure leaves only this helper.
void SetRegistryValue(HKEY key, const char* name, DWORD type, const std::string& data) {
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS)
      << name;
}

// The shell folder values "Desktop", "Personal", "My Pictures" and "AppData" of the
// current user as a test sets them; the former values come back afterwards. Test
// processes of the same Wine prefix that change them wait for each other on a named
// mutex.
class ShellFoldersOverride {
 public:
  // The named mutex serializes test processes that rewrite the same shell folder values; the wait
  // gives up after 60 seconds.
  ShellFoldersOverride() : mutex_(CreateMutexA(nullptr, FALSE, "StelvaneShellFoldersTest")) {
    const DWORD wait = WaitForSingleObject(mutex_, 60000);
    // WAIT_ABANDONED still grants ownership; it means an earlier holder exited without releasing
    // the mutex.
    EXPECT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED);
    DWORD disposition = 0;
    // Opens the key, or creates it if it is absent; disposition tells which of the two happened.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &key_, &disposition),
              ERROR_SUCCESS);
    // Remembered so the destructor deletes the key only when this object created it.
    createdKey_ = disposition == REG_CREATED_NEW_KEY;
    // The wide API saves and restores the stored bytes as they are, with no conversion through the
    // ANSI code page, so REG_EXPAND_SZ and other types come back unchanged.
    for (const wchar_t* name : {L"Desktop", L"Personal", L"My Pictures", L"AppData"}) {
      // Each value starts out as absent; it stays so when the first query fails, and the
      // destructor then deletes whatever the test wrote under that name.
      Saved saved{name, false, 0, {}};
      DWORD size = 0;
      // The first query passes no buffer and only learns the type and size.
      if (RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        // Present only if the second query with the buffer also succeeds; size then holds the
        // bytes actually read.
        saved.present = RegQueryValueExW(key_, name, nullptr, &saved.type, saved.data.data(),
                                         &size) == ERROR_SUCCESS;
        saved.data.resize(size);
      }
      saved_.push_back(std::move(saved));
    }
  }

  ~ShellFoldersOverride() {
    // Values present before are written back with their type and bytes; the others are deleted, so
    // values a test added do not survive.
    for (const Saved& saved : saved_) {
      if (saved.present)
        RegSetValueExW(key_, saved.name, 0, saved.type, saved.data.data(),
                       static_cast<DWORD>(saved.data.size()));
      else
        RegDeleteValueW(key_, saved.name);
    }
    // The key is closed before it is deleted, and the mutex is released last, so the next process
    // only proceeds once everything is restored.
    RegCloseKey(key_);
    if (createdKey_) RegDeleteKeyA(HKEY_CURRENT_USER, kShellFoldersKey);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  ShellFoldersOverride(const ShellFoldersOverride&) = delete;
  ShellFoldersOverride& operator=(const ShellFoldersOverride&) = delete;

  // Goes through the ANSI API, so the text is stored after conversion from the process code page.
  void Set(const char* name, DWORD type, const std::string& text) {
    // The terminating NUL is stored as part of the data, so "D:\Test Shell\Desktop" (21
    // characters) takes 22 bytes.
    SetRegistryValue(key_, name, type, text + '\0');
  }
  // The result is ignored, so removing a value that does not exist is not a failure.
  void Remove(const char* name) { RegDeleteValueA(key_, name); }

 private:
  // One saved shell folder value: its name, whether it existed, its type and its raw bytes.
  struct Saved {
    const wchar_t* name;
    bool present;
    DWORD type;
    std::vector<BYTE> data;
  };
  HANDLE mutex_;
  HKEY key_ = nullptr;
  bool createdKey_ = false;
  std::vector<Saved> saved_;
};

// ---------------------------------------------------------------------------------
// Destination folders

// Each Subdirectory form and the part it gives after the base folder.
const std::pair<const char*, const char*> kSubdirectoryForms[] = {
    {"", ""},
    {"Data", "Data\\"},
    {"\\Data", "Data\\"},
    {"\\\\\\Data", "Data\\"},
    {"Data\\", "Data\\"},
    {"\\", ""},
    {"\\\\\\", ""},
    {"Data\\\\", "Data\\\\"},
    {"A\\B", "A\\B\\"},
};

// Shell folder values set by the test: one stored with environment references (taken
// as they are) and one that already ends in a backslash.
const char kDesktopValue[] = "D:\\Test Shell\\Desktop";
// Stored as REG_EXPAND_SZ; the tdMyDocuments expectation shows it comes back with the reference
// unexpanded.
const char kPersonalValue[] = "%USERPROFILE%\\Test Documents";
// Already ends in a backslash; the tdMyPictures expectation shows that no second one is added.
const char kMyPicturesValue[] = "E:\\Test Pictures\\";
const char kAppDataValue[] = "C:\\Test Users\\AppData";

// The folders of another system than the one that runs the test.
class TGivenFolders : public TSystemFolders {
 public:
  // The strings are kept exactly as given, so callers supply folder paths with their trailing
  // backslash and the executable as a full file name.
  TGivenFolders(std::string windows, std::string system, std::string temp, std::string executable)
      : windows_(std::move(windows)),
        system_(std::move(system)),
        temp_(std::move(temp)),
        executable_(std::move(executable)) {}
  std::string WindowsFolder() const override { return windows_; }
  std::string SystemFolder() const override { return system_; }
  std::string TempFolder() const override { return temp_; }
  std::string ExecutablePath() const override { return executable_; }

 private:
  std::string windows_, system_, temp_, executable_;
};

// A Windows folder C:\WINNT, and the program run from D:\Tools.
const TGivenFolders kWinnt("C:\\WINNT\\", "C:\\WINNT\\system32\\", "C:\\TEMP\\",
                           "D:\\Tools\\upd.exe");

// The fixture member is constructed before SetUp, so the values below are written while the mutex
// is held and restored only after the test's fixture is destroyed.
class ResolveExtractFolderTest
    : public testing::TestWithParam<std::pair<TToplevelDir, const char*>> {
 protected:
  void SetUp() override {
    shellFolders_.Set("Desktop", REG_SZ, kDesktopValue);
    // The only value stored as REG_EXPAND_SZ, so the test shows whether the type affects
    // resolution.
    shellFolders_.Set("Personal", REG_EXPAND_SZ, kPersonalValue);
    shellFolders_.Set("My Pictures", REG_SZ, kMyPicturesValue);
    shellFolders_.Set("AppData", REG_SZ, kAppDataValue);
  }

  ShellFoldersOverride shellFolders_;
};

// Every base is checked against every subdirectory form in kSubdirectoryForms.
TEST_P(ResolveExtractFolderTest, BaseFolderFollowedBySubdirectoryPart) {
  const auto [toplevelDir, base] = GetParam();
  for (const auto& [subdirectory, part] : kSubdirectoryForms) {
    SCOPED_TRACE(std::string("Subdirectory \"") + subdirectory + "\"");
    // For tdTempDir, "\\\Data" gives "C:\TEMP\Data\": leading backslashes are dropped and one is
    // added at the end, while "Data\\" keeps both and "\" leaves the base alone.
    EXPECT_EQ(ResolveExtractFolder(toplevelDir, subdirectory, kWinnt), base + std::string(part));
  }
}

// The base folder of each ToplevelDir on the system of kWinnt, with the shell folder
// values above.
INSTANTIATE_TEST_SUITE_P(EveryBase, ResolveExtractFolderTest,
                         testing::Values(std::make_pair(tdCurrentDir, "D:\\Tools\\"),
                                         std::make_pair(tdWindowsDir, "C:\\WINNT\\"),
                                         std::make_pair(tdTempDir, "C:\\TEMP\\"),
                                         std::make_pair(tdSystemDir, "C:\\WINNT\\system32\\"),
                                         std::make_pair(tdMediaDir, "C:\\WINNT\\MEDIA\\"),
                                         std::make_pair(tdCursorsDir, "C:\\WINNT\\CURSORS\\"),
                                         std::make_pair(tdHelpDir, "C:\\WINNT\\HELP\\"),
                                         std::make_pair(tdSamplesDir, "C:\\WINNT\\SAMPLES\\"),
                                         std::make_pair(tdDesktop, "D:\\Test Shell\\Desktop\\"),
                                         std::make_pair(tdProgramFiles, "C:\\Program Files\\"),
                                         std::make_pair(tdMyDocuments,
                                                        "%USERPROFILE%\\Test Documents\\"),
                                         std::make_pair(tdMyPictures, "E:\\Test Pictures\\"),
                                         std::make_pair(tdAppData, "C:\\Test Users\\AppData\\")),
                         [](const auto& info) { return kToplevelDirNames[info.param.first]; });

// Folders that differ from the running system show which result comes from which of the given
// folders.
TEST(ResolveExtractFolder, FoldersOfOtherSystems) {
  const TGivenFolders windows("C:\\WINDOWS\\", "C:\\WINDOWS\\SYSTEM\\", "C:\\WINDOWS\\TEMP\\",
                              "C:\\Program Files\\Stelvane\\ServicePack.exe");
  const TGivenFolders otherDrive("E:\\OS\\", "E:\\OS\\System32\\", "F:\\Temp\\",
                                 "\\\\server\\share\\upd.exe");
  const struct {
    // Bound to the local TGivenFolders objects and to kWinnt, all of which outlive the array.
    const TGivenFolders& folders;
    TToplevelDir toplevelDir;
    const char* subdirectory;
    const char* folder;
  } cases[] = {
      {windows, tdWindowsDir, "", "C:\\WINDOWS\\"},
      {windows, tdMediaDir, "Sounds", "C:\\WINDOWS\\MEDIA\\Sounds\\"},
      {windows, tdProgramFiles, "Stelvane", "C:\\Program Files\\Stelvane\\"},
      {windows, tdCurrentDir, "", "C:\\Program Files\\Stelvane\\"},
      {kWinnt, tdProgramFiles, "", "C:\\Program Files\\"},
      {kWinnt, tdCurrentDir, "Data", "D:\\Tools\\Data\\"},
      {otherDrive, tdProgramFiles, "", "E:\\Program Files\\"},
      {otherDrive, tdSystemDir, "\\Sub", "E:\\OS\\System32\\Sub\\"},
      {otherDrive, tdTempDir, "", "F:\\Temp\\"},
      {otherDrive, tdCurrentDir, "", "\\\\server\\share\\"},
      {otherDrive, tdNone, "C:\\Out", "C:\\Out"},
  };
  // Program Files follows the drive of the Windows folder ("E:\OS\" gives "E:\Program Files\"),
  // tdCurrentDir the folder of the executable, even on a UNC path, and tdNone the subdirectory
  // text with no backslash added.
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveExtractFolder(c.toplevelDir, c.subdirectory, c.folders), c.folder)
        << kToplevelDirNames[c.toplevelDir] << " " << c.subdirectory;
  }
}

// Without folders given, the running system's: as the system itself gives them.
TEST(ResolveExtractFolder, FoldersOfTheRunningSystem) {
  // Without a folders argument the running system's folders apply, so the expectations come from
  // direct Win32 queries.
  EXPECT_EQ(ResolveExtractFolder(tdWindowsDir, ""), SystemWindowsFolder());
  EXPECT_EQ(ResolveExtractFolder(tdSystemDir, ""), SystemSystemFolder());
  EXPECT_EQ(ResolveExtractFolder(tdTempDir, ""), SystemTempFolder());
}

// With the working directory moved to an empty temporary folder, tdCurrentDir must still give the
// folder that holds the running test binary.
TEST(ResolveExtractFolder, CurrentDirIsTheProgramsFolderNotTheWorkingDirectory) {
  TempFolder temp;
  WorkingDirectory workingDirectory(temp.path());
  const std::string folder = ResolveExtractFolder(tdCurrentDir, "");
  EXPECT_NE(folder, temp.path() + "\\");
  EXPECT_EQ(folder, ExecutableFolder());
  // Finding the test executable in the result ties it to the program's own folder.
  EXPECT_TRUE(IsFile(folder + "folders_test.exe")) << folder;
}

// Each parameter pairs a shell folder selector with the registry value name it reads.
class MissingShellFolderTest : public testing::TestWithParam<std::pair<TToplevelDir, const char*>> {
};

TEST_P(MissingShellFolderTest, GivesTheRootOfTheCurrentDrive) {
  const auto [toplevelDir, valueName] = GetParam();
  ShellFoldersOverride shellFolders;
  // The override keeps the key itself, so only the value is missing, and it comes back when the
  // override is destroyed.
  shellFolders.Remove(valueName);
  // Prefilled so the check shows that the call overwrites the text.
  std::string text = "stale";
  // A missing value inside an existing key reads as success with empty text.
  ASSERT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, valueName, text));
  ASSERT_EQ(text, "");
  for (const auto& [subdirectory, part] : kSubdirectoryForms) {
    SCOPED_TRACE(std::string("Subdirectory \"") + subdirectory + "\"");
    // With the value missing the base is a single backslash, so "Data" gives "\Data\" and "" gives
    // "\".
    EXPECT_EQ(ResolveExtractFolder(toplevelDir, subdirectory), std::string("\\") + part);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryShellFolder, MissingShellFolderTest,
                         testing::Values(std::make_pair(tdDesktop, "Desktop"),
                                         std::make_pair(tdMyDocuments, "Personal"),
                                         std::make_pair(tdMyPictures, "My Pictures"),
                                         std::make_pair(tdAppData, "AppData")),
                         [](const auto& info) { return kToplevelDirNames[info.param.first]; });

// tdNone passes the subdirectory through untouched: no stripping and no backslash added.
TEST(ResolveExtractFolder, NoneGivesSubdirectoryUnchanged) {
  for (const char* subdirectory : {"C:\\Out", "", "\\\\Data\\", "Data", "\\"}) {
    EXPECT_EQ(ResolveExtractFolder(tdNone, subdirectory), subdirectory);
  }
}

// The module's folders must equal the direct queries and end in exactly one backslash.
TEST(SystemFolders, EndInOneBackslash) {
  EXPECT_EQ(WindowsFolderPath(), SystemWindowsFolder());
  EXPECT_EQ(SystemFolderPath(), SystemSystemFolder());
  EXPECT_EQ(TempFolderPath(), SystemTempFolder());
  for (const std::string& folder : {WindowsFolderPath(), SystemFolderPath(), TempFolderPath()}) {
    // At least three characters keeps the index size-2 valid and rules out a bare backslash; "C:\"
    // is the shortest accepted form.
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.back(), '\\') << folder;
    EXPECT_NE(folder[folder.size() - 2], '\\') << folder;
  }
}

TEST(SystemFolders, TempFolderFollowsTmp) {
  {
    EnvironmentVariable tmp("TMP", "C:\\Test Temp");
    // A value without a trailing backslash comes back with one.
    EXPECT_EQ(TempFolderPath(), "C:\\Test Temp\\");
  }
  // Longer than the usual 260-character buffer: either the whole path or, where the
  // system refuses such a folder, a single backslash.
  const std::string longPath = "C:\\" + std::string(150, 'a') + "\\" + std::string(150, 'b');
  // The path is 3 + 150 + 1 + 150 = 304 characters, 305 with the backslash the query adds.
  EnvironmentVariable tmp("TMP", longPath);
  // Uses the 32768-character buffer, so an empty result means the system itself refused the path.
  const std::string system = SystemTempFolder();
  // The expectation becomes a std::string in both branches of the conditional.
  EXPECT_EQ(TempFolderPath(), system.empty() ? "\\" : system);
  if (!system.empty()) {
    EXPECT_EQ(system, longPath + "\\");
  }
}

// ---------------------------------------------------------------------------------
// Folder tests

struct FolderCase {
  // Used as the test name, so it holds only letters and digits.
  const char* name;
  void (*make)(const TempFolder& temp);  // makes "Subject" in the temporary folder
  // The FolderIsEmpty result expected for this case.
  bool empty;
};

// Only an existing folder with no entries at all counts as empty; a hidden file, an empty
// subfolder or a name beginning with two dots makes it non-empty, and a missing path or a plain
// file also gives false.
const FolderCase kFolderCases[] = {
    {"EmptyFolder", [](const TempFolder& t) { MakeFolder(t / "Subject"); }, true},
    {"HiddenFileOnly",
     [](const TempFolder& t) {
       MakeFolder(t / "Subject");
       WriteAll(t / "Subject\\hidden.txt", "x");
       // The hidden attribute is set after writing, so the file exists before it is hidden.
       SetFileAttributesA((t / "Subject\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
     },
     false},
    {"EmptySubfolderOnly",
     [](const TempFolder& t) {
       MakeFolder(t / "Subject");
       MakeFolder(t / "Subject\\Sub");
     },
     false},
    {"FileNamedLikeDotDot",
     [](const TempFolder& t) {
       MakeFolder(t / "Subject");
       // A name beginning with two dots, which must not be taken for the parent entry.
       WriteAll(t / "Subject\\..x", "");
     },
     false},
    {"MissingPath", [](const TempFolder&) {}, false},
    {"File", [](const TempFolder& t) { WriteAll(t / "Subject", "data"); }, false},
};

// Prints only the case name in test output instead of raw struct bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderIsEmptyTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderIsEmptyTest, WithAndWithoutTrailingBackslash) {
  TempFolder temp;
  GetParam().make(temp);
  const std::string subject = temp / "Subject";
  // The same answer is expected with and without a trailing backslash.
  EXPECT_EQ(FolderIsEmpty(subject), GetParam().empty);
  EXPECT_EQ(FolderIsEmpty(subject + "\\"), GetParam().empty);
}

// The generator turns each case name into the test name, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, FolderIsEmptyTest, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return info.param.name; });

TEST(FolderExists, OnlyForFolders) {
  TempFolder temp;
  MakeFolder(temp / "Folder");
  WriteAll(temp / "file.txt", "x");
  EXPECT_TRUE(FolderExists(temp / "Folder"));
  EXPECT_TRUE(FolderExists(temp / "Folder\\"));
  EXPECT_FALSE(FolderExists(temp / "file.txt"));
  EXPECT_FALSE(FolderExists(temp / "Missing"));
  // An empty path is no folder.
  EXPECT_FALSE(FolderExists(""));
}

// ---------------------------------------------------------------------------------
// File size

TEST(FileSize64, EmptyFileAndSmallFile) {
  TempFolder temp;
  WriteAll(temp / "empty.bin", "");
  WriteAll(temp / "five.bin", "12345");
  // An empty file gives 0, which is distinct from the -1 reported for failure.
  EXPECT_EQ(FileSize64(temp / "empty.bin"), 0);
  EXPECT_EQ(FileSize64(temp / "five.bin"), 5);
}

TEST(FileSize64, MissingFileAndFolderGiveMinusOne) {
  TempFolder temp;
  MakeFolder(temp / "Folder");
  // A missing file, a folder with or without a trailing backslash, and a path under a missing
  // folder all give -1.
  EXPECT_EQ(FileSize64(temp / "missing.bin"), -1);
  EXPECT_EQ(FileSize64(temp / "Folder"), -1);
  EXPECT_EQ(FileSize64(temp / "Folder\\"), -1);
  EXPECT_EQ(FileSize64(temp / "Missing\\file.bin"), -1);
}

TEST(FileSize64, FileHeldOpenWithoutSharing) {
  TempFolder temp;
  WriteAll(temp / "locked.bin", "locked");
  // Share mode 0 means any later open asking for read or write access fails with a sharing
  // violation, so the size must be obtained without such access.
  const HANDLE holder = CreateFileA((temp / "locked.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileSize64(temp / "locked.bin"), 6);
  CloseHandle(holder);
}

// Disk space that the file takes.
int64_t AllocatedBytes(const std::string& path) {
  // Desired access 0 opens for attribute queries only, which the share flags do not restrict.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Zero-initialized so a failed query reports 0 bytes, with the failure itself caught by the
  // expectation below.
  FILE_STANDARD_INFO info = {};
  const bool ok = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
  CloseHandle(file);
  EXPECT_TRUE(ok);
  // AllocationSize is the disk space in use, unlike the end-of-file size that FileSize64 is
  // expected to report.
  return info.AllocationSize.QuadPart;
}

TEST(FileSize64, SparseFileLargerThan4GiB) {
  // 4294967296 + 12345 = 4294979641, so the high 32-bit half of the size is 1 and a result that
  // kept only the low half would be 12345.
  constexpr int64_t kSize = (int64_t{1} << 32) + 12345;
  TempFolder temp;
  const std::string path = temp / "sparse.bin";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  // Not every file system takes the flag; the size is all that matters.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = kSize;
  // SetEndOfFile runs only once the pointer is moved, and it extends the file to that offset.
  const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  // The handle is closed before the assertion, so a failed assertion leaves no open handle.
  CloseHandle(file);
  ASSERT_TRUE(sized);
  // 64 << 20 is 64 MiB; allocating that much or more stops the test before the size check.
  ASSERT_LT(AllocatedBytes(path), int64_t{64} << 20) << "the file took real disk space";
  EXPECT_EQ(FileSize64(path), kSize);
}

// ---------------------------------------------------------------------------------
// Creating folders

TEST(CreateFileFolders, TwoLevelsBelowAnExistingFolder) {
  TempFolder temp;
  // Only the folders of the path are made; the file name itself is not created.
  CreateFileFolders(temp / "Outer\\Inner\\file.exe");
  EXPECT_TRUE(IsFolder(temp / "Outer"));
  EXPECT_TRUE(IsFolder(temp / "Outer\\Inner"));
  // The tree shows that nothing beyond the two folders appeared.
  EXPECT_EQ(Tree(temp.path()), (std::vector<std::string>{"Outer", "Outer\\Inner"}));
}

TEST(CreateFileFolders, FoldersThatExistAlready) {
  TempFolder temp;
  MakeFolder(temp / "A");
  MakeFolder(temp / "A\\B");
  WriteAll(temp / "A\\B\\file.exe", "x");
  // Existing folders are left as they are and the file in them is untouched.
  CreateFileFolders(temp / "A\\B\\file.exe");
  // With a trailing backslash the last part is empty, so the whole path is taken as the folder.
  CreateFileFolders(temp / "A\\B\\");
  EXPECT_EQ(Tree(temp.path()), (std::vector<std::string>{"A", "A\\B", "A\\B\\file.exe"}));
}

TEST(CreateFileFolders, RelativePathBelowTheWorkingDirectory) {
  TempFolder temp;
  WorkingDirectory workingDirectory(temp.path());
  // A relative path resolves below the working directory, here the temporary folder.
  CreateFileFolders("Rel\\Sub\\file.exe");
  // "file.exe" and "NoDelimiter" have no folder part, so nothing is created for them.
  CreateFileFolders("file.exe");
  CreateFileFolders("NoDelimiter");
  EXPECT_EQ(Tree(temp.path()), (std::vector<std::string>{"Rel", "Rel\\Sub"}));
}

TEST(CreateFileFolders, FileInTheWayStopsNothing) {
  TempFolder temp;
  WriteAll(temp / "blocker", "x");
  // A file where a folder is needed lets the call return without creating anything below it.
  CreateFileFolders(temp / "blocker\\Sub\\file.exe");
  EXPECT_TRUE(IsFile(temp / "blocker"));
  EXPECT_EQ(Tree(temp.path()), (std::vector<std::string>{"blocker"}));
}

// ---------------------------------------------------------------------------------
// Registry

// A key of its own below the current user's Software key, deleted afterwards.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Creates the key fresh, or opens it if a previous run of the same process id left it behind.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    // RegDeleteTreeA removes the key together with its values and any subkeys; the handle is
    // closed first.
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath_.c_str());
  }

  // The process id in the name keeps parallel test processes from sharing a key.
  const std::string keyPath_ =
      "Software\\StelvaneFoldersTest." + std::to_string(GetCurrentProcessId());
  HKEY key_ = nullptr;
};

struct RegistryCase {
  const char* name;
  DWORD type;
  std::string data;  // stored exactly as given, NUL bytes included
  // The text ReadRegistryString is expected to give.
  std::string text;
};

// Every type is read as text up to the first NUL: 1023 characters plus NUL (1024 bytes) come back
// whole, 1501 bytes give empty text, 1024 binary bytes without NUL come back whole, and "AB\0CD"
// gives "AB".
const RegistryCase kRegistryCases[] = {
    {"String", REG_SZ, std::string("C:\\Some Folder\0", 15), "C:\\Some Folder"},
    {"ZeroByteString", REG_SZ, "", ""},
    {"StringFillingTheBuffer", REG_SZ, std::string(1023, 'f') + '\0', std::string(1023, 'f')},
    {"StringLargerThanTheBuffer", REG_SZ, std::string(1500, 'g') + '\0', ""},
    {"StringWithoutNul", REG_SZ, "NoTerminator", "NoTerminator"},
    {"ExpandStringNotExpanded", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9), "%TEMP%\\x"},
    {"BinaryWithoutNul", REG_BINARY, "ABCDE", "ABCDE"},
    {"BinaryWithoutNulFillingTheBuffer", REG_BINARY, std::string(1024, 'b'),
     std::string(1024, 'b')},
    {"BinaryWithNul", REG_BINARY, std::string("AB\0CD", 5), "AB"},
    {"Dword", REG_DWORD, std::string("ABC\0", 4), "ABC"},
};

void PrintTo(const RegistryCase& c, std::ostream* os) {
  *os << c.name;
}

// Combines the per-process key fixture with a parameter, so each case writes its value into a
// fresh key.
class ReadRegistryStringTest : public RegistryTest,
                               public testing::WithParamInterface<RegistryCase> {};

TEST_P(ReadRegistryStringTest, TextUpToTheFirstNulOfTheBytesReturned) {
  // The bytes are stored exactly as the case gives them, without an added terminator.
  SetRegistryValue(key_, "Value", GetParam().type, GetParam().data);
  std::string text = "stale";
  // The reader gets the root key and a path and opens the key itself.
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, keyPath_, "Value", text));
  EXPECT_EQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadRegistryStringTest, testing::ValuesIn(kRegistryCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegistryTest, MissingKeyAndMissingValue) {
  SetRegistryValue(key_, "Value", REG_SZ, std::string("text\0", 5));
  std::string text = "stale";
  // A missing key gives false and clears the text.
  EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, keyPath_ + "\\Missing", "Value", text));
  EXPECT_EQ(text, "");
  text = "stale";
  // A missing value in an existing key gives true and empty text.
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, keyPath_, "Missing", text));
  EXPECT_EQ(text, "");
  // Leading backslashes in the key path are skipped, so "\\" + path finds the same key.
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, "\\\\" + keyPath_, "Value", text));
  EXPECT_EQ(text, "text");
}

TEST_F(RegistryTest, OpenRegistryKeyIgnoresLeadingBackslashes) {
  SetRegistryValue(key_, "Value", REG_SZ, std::string("text\0", 5));
  HKEY key = HKEY_CURRENT_USER;
  // On success the key variable is replaced by the opened subkey, which is why it starts as the
  // root.
  ASSERT_TRUE(OpenRegistryKey(key, "\\\\\\" + keyPath_, KEY_READ));
  // The opened key is handed to TOwnedKey right after the check.
  const TOwnedKey opened(key);
  EXPECT_NE(key, HKEY_CURRENT_USER);
  BYTE buffer[16] = {};
  DWORD type = REG_NONE;
  // Size goes in as the buffer capacity and comes out as the bytes stored.
  DWORD size = sizeof buffer;
  EXPECT_TRUE(QueryRegistryValue(key, "Value", type, size, buffer));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Five bytes: "text" plus the stored NUL.
  EXPECT_EQ(size, 5u);

  HKEY missing = HKEY_CURRENT_USER;
  // A missing subkey gives false.
  EXPECT_FALSE(OpenRegistryKey(missing, keyPath_ + "\\Missing", KEY_READ));
}

TEST_F(RegistryTest, QueryRegistryValueGivesTypeAndSize) {
  SetRegistryValue(key_, "Dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4));
  SetRegistryValue(key_, "Empty", REG_SZ, "");
  SetRegistryValue(key_, "Long", REG_BINARY, std::string(40, 'L'));
  BYTE buffer[32] = {};
  // Type and size are in/out arguments, so they are reset before every call.
  DWORD type = REG_SZ;
  DWORD size = sizeof buffer;
  EXPECT_TRUE(QueryRegistryValue(key_, "Dword", type, size, buffer));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  // The bytes arrive in the order they were stored, so the first is 1 and the fourth is 4.
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[3], 4);

  type = REG_SZ;
  size = sizeof buffer;
  // A value of zero bytes is reported as a failure.
  EXPECT_FALSE(QueryRegistryValue(key_, "Empty", type, size, buffer));

  type = REG_SZ;
  size = sizeof buffer;
  // 40 bytes do not fit the 32-byte buffer, so the call fails.
  EXPECT_FALSE(QueryRegistryValue(key_, "Long", type, size, buffer));
  type = REG_SZ;
  size = sizeof buffer;
  EXPECT_FALSE(QueryRegistryValue(key_, "Missing", type, size, buffer));
}

// ---------------------------------------------------------------------------------
// Texts and paths

TEST(StripLeadingChars, LeadingRunOnly) {
  const struct {
    const char* text;
    char ch;
    const char* stripped;
  } cases[] = {
      {"", '\\', ""},
      {"\\", '\\', ""},
      {"\\\\\\", '\\', ""},
      {"Data", '\\', "Data"},
      {"\\\\Data\\\\", '\\', "Data\\\\"},
      {"A\\\\B", '\\', "A\\\\B"},
      {"xxyx", 'x', "yx"},
      {" \\Data", '\\', " \\Data"},
  };
  // Only the leading run of the given character is removed; inner and trailing ones stay, and a
  // leading space stops the stripping.
  for (const auto& c : cases) EXPECT_EQ(StripLeadingChars(c.text, c.ch), c.stripped) << c.text;
}

TEST(IncludeTrailingPathDelimiter, OneBackslashAtTheEnd) {
  // One backslash is appended only when the last character is not one, an existing pair is kept,
  // "/" does not count as a delimiter, and an empty path becomes "\".
  const std::pair<const char*, const char*> cases[] = {
      {"", "\\"},
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:\\Dir", "C:\\Dir\\"},
      {"Dir\\\\", "Dir\\\\"},
      {"a/b", "a/b\\"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(IncludeTrailingPathDelimiter(path), expected);
}

TEST(ExtractFilePathAndName, SplitAfterTheLastBackslashOrColon) {
  // The split falls after the last backslash or colon: in "Dir\C:x" the colon comes last, giving
  // "Dir\C:" and "x".
  const struct {
    const char* fileName;
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\A\\B\\x.exe", "C:\\A\\B\\", "x.exe"},
      {"C:x.exe", "C:", "x.exe"},
      {"x.exe", "", "x.exe"},
      {"", "", ""},
      {"C:\\A\\", "C:\\A\\", ""},
      {"\\\\server\\share\\f", "\\\\server\\share\\", "f"},
      {"Dir\\C:x", "Dir\\C:", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.fileName), c.path) << c.fileName;
    EXPECT_EQ(ExtractFileName(c.fileName), c.name) << c.fileName;
  }
}

// Runs in a separate test entry under a Japanese locale, which gives code page 932.
TEST(DoubleByteCodePage, TrailByteBackslashIsNoDelimiter) {
  // IsDBCSLeadByte checks against the system ANSI code page, so the test runs only where 0x95
  // starts a double-byte character.
  if (!IsDBCSLeadByte(0x95)) GTEST_SKIP() << "the system code page is single-byte";
  const std::string hyou = "\x95\x5C";  // a character whose trail byte is a backslash
  // The backslash byte inside the character is a trail byte, not a delimiter, so a real backslash
  // is still appended.
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\" + hyou), "C:\\" + hyou + "\\");
  // The last character here is a real backslash, so nothing is added.
  EXPECT_EQ(IncludeTrailingPathDelimiter(hyou + "\\"), hyou + "\\");
  // The split falls at the real backslash after "C:", not at the trail byte inside the character.
  EXPECT_EQ(ExtractFilePath("C:\\" + hyou + "x"), "C:\\");
  EXPECT_EQ(ExtractFileName("C:\\" + hyou + "x"), hyou + "x");
  // A subdirectory ending in such a character still gets its own backslash after the base folder.
  EXPECT_EQ(ResolveExtractFolder(tdWindowsDir, hyou, kWinnt), "C:\\WINNT\\" + hyou + "\\");
}

}  // namespace
