// The Install command's checks that need no window: the help-file listing, the
// typed-file layer that measures the target, the system's texts in its failure box, the
// log and the install lock.
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "FileStorage.h"
#include "ImportSeam.h"
#include "Install.h"
#include "InstallLock.h"
#include "InstallLog.h"
#include "InstallLogScope.h"
#include "InstallRules.h"
#include "InstallTexts.h"
#include "Links.h"
#include "SysErrorMessage.h"
#include "SysUtils.h"
#include "SystemText.h"
#include "TargetProbes.h"
#include "TestFiles.h"

namespace {

// The system's own text for why, on one line, as this machine's Windows (or Wine) words it.
TEST(InstallTexts, ReplacementFailureCarriesTheSystemsOwnText) {
  for (const DWORD code : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    SCOPED_TRACE(code);
    ASSERT_FALSE(SystemText(code).empty());
    EXPECT_EQ(ReplacementFailureText(code),
              "Stelvane.exe could not be replaced.\r" + SystemText(code) +
                  "\rNothing was changed. Close Stelvane and any program that uses it, then "
                  "press Install again.");
  }
}

// A temporary folder of the test's own.
class Folder : public testing::Test {
 protected:
  void MakeFile(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
                int64_t size = 0) {
    const std::string path = FPath + name;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = size;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
  }

  TempFolder FTemp;
  std::string FPath = FTemp.path() + "\\";
};

TEST_F(Folder, ListFolderFindsEveryHelpFileButNoFolder) {
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "");
  CreateDirectoryA((FPath + "folder.chm").c_str(), nullptr);
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "") << "a folder is no help file";
  MakeFile("hidden.chm", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "hidden.chm");
  MakeFile("system.chm", FILE_ATTRIBUTE_SYSTEM);
  MakeFile("plain.txt");
  const std::string both = ListFolder(FPath, "*.chm", false);
  EXPECT_TRUE(both == "hidden.chm\r\nsystem.chm" || both == "system.chm\r\nhidden.chm") << both;
  // Without the trailing backslash the same.
  EXPECT_EQ(ListFolder(FPath.substr(0, FPath.size() - 1), "*.chm", false), both);
}

TEST_F(Folder, ListFolderOfFoldersSkipsDotsHiddenAndFiles) {
  CreateDirectoryA((FPath + "sub").c_str(), nullptr);
  CreateDirectoryA((FPath + "hid").c_str(), nullptr);
  SetFileAttributesA((FPath + "hid").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  MakeFile("file.txt");
  EXPECT_EQ(ListFolder(FPath, "*", true), "sub");
}

TEST_F(Folder, ListFolderOfNothing) {
  EXPECT_EQ(ListFolder("", "*.chm", false), "");
  EXPECT_EQ(ListFolder(FPath + "missing", "*", false), "");
}

TEST_F(Folder, TypedFileMeasuresWithoutTouching) {
  MakeFile("Stelvane.exe", FILE_ATTRIBUTE_NORMAL, 5000000000LL);
  TTypedFile file;
  file.Reset(FPath + "Stelvane.exe");
  EXPECT_EQ(file.FileSize(), 5000000000LL) << "sizes beyond 4 GiB are measured whole";
  file.Close();
}

TEST_F(Folder, TypedFileFailuresCarryTheSystemText) {
  TTypedFile file;
  try {
    file.Reset(FPath + "missing.exe");
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string(e.what()), SysErrorMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // A file that another holds open without sharing cannot be opened for writing.
  MakeFile("busy.exe");
  HANDLE holder = CreateFileA((FPath + "busy.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_THROW(file.Reset(FPath + "busy.exe"), EInOutError);
  CloseHandle(holder);
  // Sharing reading and writing, the measuring works.
  holder = CreateFileA((FPath + "busy.exe").c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  file.Reset(FPath + "busy.exe");
  EXPECT_EQ(file.FileSize(), 0);
  file.Close();
  CloseHandle(holder);
}

TEST(InstallLog, LinesAreAppendedAfterTheirTimeAndNeverBreak) {
  const SYSTEMTIME time = {2026, 12, 0, 3, 4, 5, 9, 0};
  EXPECT_EQ(LogTimeStamp(time), "2026-12-03 04:05:09");

  TempFolder temp;
  const std::string path = temp / "install.log";
  WriteAll(path, std::string("earlier run\r\n"));
  {
    TInstallLog log;
    const std::string missing = temp / "missing\\install.log";
    EXPECT_EQ(log.Open(missing, {}),
              "The log " + missing + " cannot be opened: " + SysErrorMessage(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(log.IsOpen());
    log.Write({"nothing without a file"});
    ASSERT_EQ(log.Open(path, {}), "");
    log.Write({"Size: ", std::to_string(12), " bytes"});
    log.Write({"a\r\nforged line\tand \x7f"});
  }
  const std::string text = ReadAll(path);
  const std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "earlier run");
  const std::vector<std::string> said = {"Size: 12 bytes", "a??forged line?and ?"};
  for (size_t i = 0; i < said.size(); ++i) {
    const std::string& line = lines[i + 1];
    ASSERT_EQ(line.size(), 20 + said[i].size()) << line;
    EXPECT_EQ(line.substr(20), said[i]);
    EXPECT_EQ(line.substr(19, 1), " ");
    EXPECT_TRUE(line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' &&
                line[16] == ':')
        << line;
  }
}

// A line prepared in advance is the line that Write writes, its time stamp put in when it
// is written (without the heap, by an unhandled-exception filter).
TEST(InstallLog, PreparedLinesAreWrittenWithTheirTime) {
  std::string line = PreparedLogLine("crashed\there");
  EXPECT_EQ(line, "0000-00-00 00:00:00 crashed?here\r\n");
  ASSERT_EQ(line.size(), kLogTimeStampSize + 14);
  TempFolder temp;
  const std::string path = temp / "install.log";
  {
    TInstallLog log;
    log.WritePrepared(line.data(), line.size());  // no file: nothing
    ASSERT_EQ(log.Open(path, {}), "");
    log.WritePrepared(line.data(), line.size());
    log.Write({"crashed\there"});
  }
  const std::vector<std::string> lines = CrLfLines(ReadAll(path));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& written : lines) {
    EXPECT_EQ(written.substr(kLogTimeStampSize), "crashed?here");
    EXPECT_NE(written.substr(0, 4), "0000") << "the time stamp is put in";
  }
}

TEST(InstallLog, NamesOfDevicesAreNoLog) {
  const struct {
    const char* path;
    bool device;
  } cases[] = {
      {"COM1", true},
      {"com9.log", true},
      {"LPT1  ", true},
      {"C:\\Logs\\NUL.txt", true},
      {"C:\\Stelvane\\nul.log", true},
      {"C:/Logs/aux", true},
      {"COM1:", true},
      {"C:CON", true},
      {"CONOUT$", true},
      {"\\\\.\\COM1", true},
      {"//./pipe/install", true},
      {"\\\\.\\C:\\install.log", true},
      {"COM10", false},
      {"COMA", false},
      {"console.log", false},
      {"C:\\NUL\\install.log", false},  // a folder of that name holds files
      {"\\\\server\\share\\install.log", false},
      {"C:\\Logs\\install.log", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesADevice(c.path), c.device) << c.path;
}

// The log may not be a file of the installation under any of its names, nor named like
// one: nothing is written to it then. Nor does a log count as the installation's help
// file where the system's search takes it for one (by its short name).
TEST(InstallLog, NeverAFileOfTheInstallation) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane Program");
  const std::string target = folder + "Stelvane.exe", help = folder + "Stelvane.chm";
  WriteAll(target, std::string(2300000, 'S'));
  WriteAll(help, std::string("help"));
  char shortFolder[MAX_PATH], shortHelp[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH), 0u);
  ASSERT_NE(GetShortPathNameA(help.c_str(), shortHelp, MAX_PATH), 0u);
  std::string forward = target, forwardHelp = help;
  for (std::string* path : {&forward, &forwardHelp}) {
    for (char& c : *path) c = c == '\\' ? '/' : c;
  }
  const std::string targetLink = temp / "target.log", helpLink = temp / "help.log";
  ASSERT_TRUE(CreateHardLinkA(targetLink.c_str(), target.c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkA(helpLink.c_str(), help.c_str(), nullptr));
  // Links made as the system at hand makes them: to the target, and to a program that
  // is not there yet.
  const TUnixLinksRemoved linksRemoved(temp.path());
  const std::string symbolicLink = temp / "linked.log", danglingLink = temp / "dangling.log";
  WriteAll(temp / "new.exe", std::string("a program"));
  const std::string linkMissing =
      MakeSymbolicLink(NativeLinkKind(), target, symbolicLink) +
      MakeSymbolicLink(NativeLinkKind(), temp / "new.exe", danglingLink);
  DeleteFileA((temp / "new.exe").c_str());
  const std::string byName = "a log is never named like a program or a help file (.exe, .chm)";
  const std::string hardLink =
      "the file has other names too (hard links), which may be files of an installation";
  const struct {
    std::string name, why;
  } cases[] = {
      {target, byName},
      {forward, byName},
      {std::string(shortFolder) + "STELVANE.EXE", byName},
      {target + ".", byName},
      {help, byName},
      {folder + "STELVANE.CHM", byName},
      {forwardHelp, byName},
      {shortHelp, byName},
      {help + ".", byName},
      {help + ":stream", byName},
      {"\\\\?\\" + help, byName},
      {temp / "notes.chm", byName},
      {temp / "install.exe", byName},
      {"C:install.EXE", byName},
      {targetLink, hardLink},
      {helpLink, hardLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInstallLog log;
    EXPECT_EQ(log.Open(c.name, {target, help}),
              "The log " + c.name + " cannot be the log: " + c.why);
    EXPECT_FALSE(log.IsOpen());
  }
  // A link is judged at the file it leads to, and a dangling one makes nothing.
  if (linkMissing.empty()) {
    TInstallLog log;
    const std::string linked = log.Open(symbolicLink, {});
    EXPECT_EQ(linked.rfind("The log " + symbolicLink + " cannot be the log: it leads to ", 0), 0u)
        << linked;
    EXPECT_NE(linked.find("Stelvane.exe, and a log is never a program or a help file (.exe, "
                          ".chm)"),
              std::string::npos)
        << linked;
    const std::string dangling = log.Open(danglingLink, {});
    EXPECT_EQ(dangling.rfind("The log " + danglingLink + " cannot be opened: ", 0), 0u) << dangling;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(IsFile(temp / "new.exe"));
  } else {
    ADD_FAILURE() << "no symbolic link could be made: " << linkMissing;
  }
  EXPECT_EQ(ReadAll(target), std::string(2300000, 'S'));
  EXPECT_EQ(ReadAll(help), "help");
  EXPECT_FALSE(IsFile(temp / "notes.chm"));
  EXPECT_FALSE(IsFile(temp / "install.exe"));

  // A log whose short name the search for *.chm finds is not the help file.
  ASSERT_TRUE(DeleteFileA(help.c_str()));
  const std::string logFile = folder + "install.chmlog";
  const TInstallLogScope logScope;
  ASSERT_EQ(InstallLog.Open(logFile, {target}), "");
  ASSERT_EQ(HelpFilesBeside(target), std::vector<std::string>{"install.chmlog"})
      << "the search finds the log by its short name";
  TCheckedTarget checked;
  const TRunEnd refused = CheckTarget(target, checked);
  EXPECT_EQ(refused.Kind, TRunEnd::Refused);
  EXPECT_EQ(refused.ErrorCode, ErrorCodeBase() + kNoHelpFile);
  WriteAll(help, std::string("help"));
  EXPECT_EQ(CheckTarget(target, checked).Kind, TRunEnd::WouldReplace);
}

// A scanner removes Stelvane.exe while the replacement waits for a program that holds
// it: nothing is created, and the log says what happened.
TEST(ReplaceTarget, TargetRemovedWhileTheReplacementWaitsIsNotCreated) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe";
  WriteAll(target, std::string("former"));
  const std::string logFile = temp / "install.log";
  const TInstallLogScope logScope;
  ASSERT_EQ(InstallLog.Open(logFile, {}), "");
  TFileStorage storage(nullptr);
  const std::string carried = "carried";
  storage.AddFile("Stelvane.exe", reinterpret_cast<const uint8_t*>(carried.data()),
                  static_cast<int64_t>(carried.size()));
  // The holder lets others delete the file, which then goes once the holder lets go.
  HeldFile holder(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  std::thread scanner([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(logFile).find("Stelvane.exe is in use: waiting") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      Sleep(5);
    }
    EXPECT_TRUE(DeleteFileA(target.c_str()));
    holder.Close();
  });
  TCheckedTarget checked{target, {}};
  ASSERT_EQ(LocateReplacement(target, checked.File), 0u);
  const TRunEnd outcome = ReplaceTarget(storage, checked);
  scanner.join();
  EXPECT_EQ(outcome.Kind, TRunEnd::ReplaceFailed);
  EXPECT_EQ(outcome.SystemError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Entries(folder).empty()) << "nothing created or left";
  EXPECT_NE(ReadAll(logFile).find(
                "Stelvane.exe was removed while the replacement waited: nothing was created"),
            std::string::npos)
      << ReadAll(logFile);
}

DWORD WINAPI NoFinalPath(HANDLE, LPSTR, DWORD, DWORD) {
  SetLastError(ERROR_PATH_NOT_FOUND);
  return 0;
}

// Where the system can name no final path (a volume mounted in a folder without a drive
// letter), a plain Stelvane.exe is checked and installed all the same.
TEST(ReplaceTarget, WithoutAFinalPathAPlainTargetInstalls) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe";
  WriteAll(target, std::string(2300000, 'S'));
  WriteAll(folder + "Stelvane.chm", std::string("help"));
  TFileStorage storage(nullptr);
  const std::string carried = "carried";
  storage.AddFile("Stelvane.exe", reinterpret_cast<const uint8_t*>(carried.data()),
                  static_cast<int64_t>(carried.size()));
  const TImportReplaced noFinalPath("kernel32.dll", "GetFinalPathNameByHandleA", &NoFinalPath);
  ASSERT_TRUE(noFinalPath.Replaced());
  TCheckedTarget checked;
  ASSERT_EQ(CheckTarget(target, checked).Kind, TRunEnd::WouldReplace);
  EXPECT_FALSE(checked.File.Link);
  const TRunEnd end = ReplaceTarget(storage, checked);
  EXPECT_EQ(end.Kind, TRunEnd::Replaced);
  EXPECT_EQ(end.Crc, std::optional<uint32_t>(0xB3ED444Du)) << "the CRC-32 of \"carried\"";
  EXPECT_EQ(ReadAll(target), carried);
}

// AdjustTokenPrivileges as Windows answers a process that lacks the privilege asked for.
BOOL WINAPI WithoutThePrivilege(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD) {
  SetLastError(ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

// Where the process cannot hold the privilege to restore files, which setting another
// owner needs, the replaced file's owner is the installing account's, and the log says
// so; where it can, the log says nothing of the owner.
TEST(ReplaceTarget, WithoutThePrivilegeToRestoreFilesTheLogSaysWhoOwnsTheFile) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe", logFile = temp / "install.log";
  TFileStorage storage(nullptr);
  const std::string carried = "carried";
  storage.AddFile("Stelvane.exe", reinterpret_cast<const uint8_t*>(carried.data()),
                  static_cast<int64_t>(carried.size()));
  const std::string ownerLine = "The owner of Stelvane.exe cannot be kept";
  for (const bool privilegeHeld : {true, false}) {
    SCOPED_TRACE(privilegeHeld ? "with the privilege" : "without it");
    WriteAll(target, std::string("former"));
    DeleteFileA(logFile.c_str());
    const TInstallLogScope logScope;
    ASSERT_EQ(InstallLog.Open(logFile, {}), "");
    std::optional<TImportReplaced> refused;
    if (!privilegeHeld) {
      refused.emplace("advapi32.dll", "AdjustTokenPrivileges", &WithoutThePrivilege);
      ASSERT_TRUE(refused->Replaced());
    }
    TCheckedTarget checked{target, {}};
    ASSERT_EQ(LocateReplacement(target, checked.File), 0u);
    EXPECT_EQ(ReplaceTarget(storage, checked).Kind, TRunEnd::Replaced);
    EXPECT_EQ(ReadAll(target), carried);
    EXPECT_EQ(ReadAll(logFile).find(ownerLine) != std::string::npos, !privilegeHeld)
        << ReadAll(logFile);
  }
}

// One install at a time: the lock is held by one holder, whichever thread or process
// asks; the next holder gets it once the first has let it go.
TEST(InstallLock, OneHolderAtATime) {
  std::optional<TInstallLock> first(std::in_place);
  EXPECT_TRUE(first->Held());
  const auto heldElsewhere = [] {
    bool held = true;
    std::thread([&held] { held = TInstallLock().Held(); }).join();
    return held;
  };
  EXPECT_FALSE(heldElsewhere());
  first.reset();
  EXPECT_TRUE(heldElsewhere());
  // A holder that ended without letting go leaves the lock to the next one.
  std::thread([] { EXPECT_TRUE(TInstallLock().Held()); }).join();
  HANDLE abandoned = nullptr;
  std::thread([&abandoned] {
    abandoned = CreateMutexA(nullptr, TRUE, "Global\\StelvaneServicePack3");
  }).join();
  EXPECT_TRUE(TInstallLock().Held());
  CloseHandle(abandoned);
}

// The install lock's mutex as another program left it: made with an access list of its
// own, and free, held by a thread of that program, or abandoned by a thread that ended
// holding it (as by a run that was killed). Access lists are checked against the account,
// which is this test's own, whichever process holds the mutex.
enum class THold { Free, Held, Abandoned };

class TOtherLock {
 public:
  TOtherLock(const char* accessList, THold hold)
      : FTaken(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        FRelease(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(accessList, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    FMutex = CreateMutexA(&attributes, FALSE, kInstallMutexName);
    EXPECT_TRUE(FMutex && GetLastError() != ERROR_ALREADY_EXISTS) << "the lock was left over";
    LocalFree(descriptor);
    if (hold == THold::Free) return;
    FThread = std::thread([this, hold] {
      EXPECT_EQ(WaitForSingleObject(FMutex, INFINITE), WAIT_OBJECT_0);
      SetEvent(FTaken);
      if (hold == THold::Abandoned) return;
      WaitForSingleObject(FRelease, INFINITE);
      ReleaseMutex(FMutex);
    });
    WaitForSingleObject(FTaken, INFINITE);
    if (hold == THold::Abandoned) FThread.join();
  }
  ~TOtherLock() {
    SetEvent(FRelease);
    if (FThread.joinable()) FThread.join();
    CloseHandle(FMutex);
    CloseHandle(FRelease);
    CloseHandle(FTaken);
  }
  TOtherLock(const TOtherLock&) = delete;
  TOtherLock& operator=(const TOtherLock&) = delete;

 private:
  HANDLE FMutex = nullptr, FTaken, FRelease;
  std::thread FThread;
};

// Where creating the mutex is denied, as Windows may deny it where Wine does not: the
// lock opens it.
const TInstallMutexCalls kCreatingDenied = {
    [](const char*) -> HANDLE {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    },
    [](const char* name) { return kSystemInstallMutexCalls.Open(name); }};

// 1618 only while another install holds the lock: a lock that another program made with
// the access list of its account (SYSTEM's default one), or that a killed run abandoned,
// is taken; one whose access list shuts this account out ends the run with 7.
TEST(InstallLock, TakenWhateverMadeItUnlessItsAccessListShutsThisAccountOut) {
  const char* const systemsDefault = "D:(A;;GA;;;SY)(A;;GRGX;;;BA)";
  const char* const shutOut = "D:(A;;GA;;;SY)";
  const struct {
    const char* what;
    const char* accessList;
    THold hold;
    std::optional<TRunEnd::TKind> refusal;  // none: the lock is taken
  } cases[] = {
      {"SYSTEM's default list", systemsDefault, THold::Free, std::nullopt},
      {"SYSTEM's default list, held", systemsDefault, THold::Held, TRunEnd::Busy},
      {"SYSTEM's default list, abandoned", systemsDefault, THold::Abandoned, std::nullopt},
      {"the lock's own list", kInstallMutexAccessList, THold::Free, std::nullopt},
      {"the lock's own list, held", kInstallMutexAccessList, THold::Held, TRunEnd::Busy},
      {"the lock's own list, abandoned", kInstallMutexAccessList, THold::Abandoned, std::nullopt},
      {"a list that shuts out everyone else", shutOut, THold::Free, TRunEnd::LockUnusable},
      {"a list that shuts out everyone else, held", shutOut, THold::Held, TRunEnd::LockUnusable},
  };
  for (const auto& c : cases) {
    for (const bool creatingDenied : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (creatingDenied ? ", creating it denied" : ""));
      const TOtherLock other(c.accessList, c.hold);
      const TInstallLock lock(creatingDenied ? kCreatingDenied : kSystemInstallMutexCalls);
      EXPECT_EQ(lock.Held(), !c.refusal);
      if (lock.Held() || !c.refusal) continue;
      const TRunEnd refusal = lock.Refusal();
      EXPECT_EQ(refusal.Kind, *c.refusal);
      if (c.refusal == TRunEnd::LockUnusable) {
        EXPECT_EQ(refusal.SystemError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ExitCodeOf(refusal), 7);
      }
    }
  }
  // A name that another kind of object holds cannot be the lock either.
  const HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kInstallMutexName);
  ASSERT_TRUE(squatter);
  const TInstallLock lock;
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(lock.Refusal().Kind, TRunEnd::LockUnusable);
  EXPECT_EQ(lock.Refusal().SystemError, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
  CloseHandle(squatter);
}

// The lock is made with its access list, a list only: SYSTEM and the Administrators may
// wait on it and release it, nobody else.
TEST(InstallLock, IsMadeWithItsAccessList) {
  const TInstallLock lock;
  ASSERT_TRUE(lock.Held());
  // Its owner, this account, may read its security descriptor.
  const HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, kInstallMutexName);
  ASSERT_TRUE(mutex) << GetLastError();
  DWORD size = 0;
  GetKernelObjectSecurity(mutex, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> descriptor(size);
  ASSERT_TRUE(
      GetKernelObjectSecurity(mutex, DACL_SECURITY_INFORMATION, descriptor.data(), size, &size));
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  EXPECT_STREQ(text, kInstallMutexAccessList);
  LocalFree(text);
  CloseHandle(mutex);
}

}  // namespace
