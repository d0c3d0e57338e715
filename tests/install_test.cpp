// The Install command's decisions and texts as tables, and its checks that need no
// window: the help-file listing, the typed-file layer that measures the target, and the
// base of the error code.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Errors.h"
#include "Install.h"
#include "InstallLog.h"
#include "SysErrorMessage.h"
#include "SysUtils.h"
#include "TestFiles.h"

namespace {

TEST(ErrorCodeBase, Examples) {
  EXPECT_EQ(ErrorCodeBaseOf(305441741, "OBSERVA", 498139398), 2470);
  EXPECT_EQ(ErrorCodeBaseOf(0, "", 0), 1810);
  // Only the first character's code and the length of the name count.
  EXPECT_EQ(ErrorCodeBaseOf(305441741, "Oxxxxxx", 498139398), 2470);
  // The sum wraps around in 32 bits.
  EXPECT_EQ(ErrorCodeBaseOf(0xFFFFFFFF, "", 1), 1810);
}

struct TNameCase {
  const char* Path;
  bool Accepted;
};

TEST(IsStelvaneExe, IgnoresTheLetterCaseOfAToZOnlyAndLooksAtTheNameAlone) {
  const std::vector<TNameCase> cases = {
      {"C:\\Program Files\\Stelvane\\Stelvane.exe", true},
      {"C:\\Stelvane\\stelvane.exe", true},
      {"C:\\Stelvane\\STELVANE.EXE", true},
      {"C:\\Stelvane\\sTELVANE.EXE", true},
      {"C:\\Stelvane\\StElVaNe.ExE", true},
      {"C:\\Stelvane\\stelvanE.exE", true},
      {"C:Stelvane.exe", true},  // the name follows a drive's colon
      {"Stelvane.exe", true},
      {"C:\\Stelvane\\Stelvane.ex", false},
      {"C:\\Stelvane\\Stelvane.exe.bak", false},
      {"C:\\Stelvane\\Other.exe", false},
      {"C:\\Stelvane\\ Stelvane.exe", false},
      {"C:\\Stelvane\\Stelvane.exe ", false},
      {"C:\\Stelvane.exe\\Other.exe", false},  // a folder of that name is not the file
      {"C:\\Stelvane.exe\\", false},
      {"", false},
  };
  for (const TNameCase& c : cases) EXPECT_EQ(IsStelvaneExe(c.Path), c.Accepted) << c.Path;
}

struct TFileCase {
  int64_t Size;
  bool HasHelpFile;
  int Failed;
};

TEST(FailedChecks, TheSizeWindowAndTheHelpFileAddUpAsTheErrorCodeCountsThem) {
  const int64_t kInRange = 2300000;
  const int64_t kFourGiB = int64_t{1} << 32;
  const std::vector<TFileCase> cases = {
      {kInRange, true, 0},
      {2250000, true, 0},  // both ends of the window are accepted
      {2400000, true, 0},
      {2249999, true, 2},
      {2400001, true, 2},
      {0, true, 2},
      {kInRange + kFourGiB, true, 2},  // a size beyond 4 GiB does not wrap into the window
      {2250000 + kFourGiB, true, 2},
      {kInRange, false, 1},
      {2250000, false, 1},
      {2249999, false, 3},
      {2400001, false, 3},
      {kInRange - kFourGiB, false, 3},
  };
  for (const TFileCase& c : cases) {
    EXPECT_EQ(FailedChecks(c.Size, c.HasHelpFile), c.Failed)
        << c.Size << (c.HasHelpFile ? " with" : " without") << " help file";
  }
}

TEST(InstallTexts, RefusalAndReplacementFailure) {
  EXPECT_EQ(RefusalText(2471),
            "This version of Stelvane cannot be corrected by the Service Pack\r"
            "Errorcode: #2471");
  for (const DWORD code : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    const std::string why = SysErrorMessage(code);
    EXPECT_EQ(why.find_first_of("\r\n"), std::string::npos) << why;
    EXPECT_EQ(why.find("error"), std::string::npos) << why << ": the system's own text";
    EXPECT_EQ(ReplacementFailureText(code),
              "Stelvane.exe could not be replaced.\r" + why +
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

// Arguments are split as the C run-time of Windows splits them.
TEST(SplitCommandLine, AsWindowsProgramsTakeTheirArguments) {
  using TArguments = std::vector<std::string>;
  const struct {
    const char* line;
    TArguments arguments;
  } cases[] = {
      {"ServicePack.exe", {"ServicePack.exe"}},
      {"", {""}},
      {"\"C:\\Program Files\\ServicePack.exe\" /quiet",
       {"C:\\Program Files\\ServicePack.exe", "/quiet"}},
      {"C:\\sp\\ServicePack.exe  \t /quiet\t/check  ",
       {"C:\\sp\\ServicePack.exe", "/quiet", "/check"}},
      // The same value, quoted inside the argument or around it.
      {"sp /target=\"C:\\Program Files\\Stelvane\\Stelvane.exe\"",
       {"sp", "/target=C:\\Program Files\\Stelvane\\Stelvane.exe"}},
      {"sp \"/target=C:\\Program Files\\Stelvane\\Stelvane.exe\"",
       {"sp", "/target=C:\\Program Files\\Stelvane\\Stelvane.exe"}},
      // Backslashes count only before a quote: 2n give n, 2n+1 give n and a quote.
      {"sp C:\\a\\\\b\\", {"sp", "C:\\a\\\\b\\"}},
      {"sp \"a\\\\\" b", {"sp", "a\\", "b"}},
      {"sp a\\\"b", {"sp", "a\"b"}},
      {"sp \"a \"\" b\"", {"sp", "a \" b"}},
      {"sp \"\" x", {"sp", "", "x"}},
      {"sp \"unclosed value", {"sp", "unclosed value"}},
      {"\"unclosed name", {"unclosed name"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(ParseCommandLine, ModesSwitchesAndWhatIsNotUnderstood) {
  const struct {
    std::vector<std::string> arguments;
    TRunMode mode;
    bool silent;
    const char* target;
    const char* log;
    const char* error;
  } cases[] = {
      {{}, TRunMode::Window, false, "", "", ""},
      {{"/log=C:\\a b.log"}, TRunMode::Window, false, "", "C:\\a b.log", ""},
      {{"/quiet", "/target=C:\\S.exe"}, TRunMode::Quiet, true, "C:\\S.exe", "", ""},
      {{"-CHECK", "-Target=x=y", "/LOG=l"}, TRunMode::Check, true, "x=y", "l", ""},
      {{"/?"}, TRunMode::Help, false, "", "", ""},
      // The usage alone: beside an install it would pass for a successful one.
      {{"/quiet", "/Help"},
       TRunMode::Help,
       true,
       "",
       "",
       "/Help: stands alone; no other switch goes with it"},
      {{"/check", "/target=t", "/?"},
       TRunMode::Help,
       true,
       "t",
       "",
       "/?: stands alone; no other switch goes with it"},
      {{"/?", "/log=l"},
       TRunMode::Help,
       false,
       "",
       "l",
       "/?: stands alone; no other switch goes with it"},
      {{"/quiet"}, TRunMode::Quiet, true, "", "", "/quiet: needs /target=PATH"},
      {{"/check", "/target="}, TRunMode::Check, true, "", "", "/target=: needs a value after ="},
      {{"/quiet", "/check", "/target=t"},
       TRunMode::Window,
       true,
       "t",
       "",
       "/quiet /check: exclude each other"},
      {{"/target=t"}, TRunMode::Window, false, "t", "", "/target: needs /quiet or /check"},
      {{"/quiet", "/target=a", "/target=b"},
       TRunMode::Quiet,
       true,
       "b",
       "",
       "/target=b: given twice"},
      {{"/quiet=1", "/target=t"}, TRunMode::Quiet, true, "t", "", "/quiet=1: takes no value"},
      {{"/install"}, TRunMode::Window, false, "", "", "/install: not a switch of ServicePack.exe"},
      {{"quiet"}, TRunMode::Window, false, "", "", "quiet: not a switch of ServicePack.exe"},
      {{""}, TRunMode::Window, false, "", "", ": not a switch of ServicePack.exe"},
      {{"/"}, TRunMode::Window, false, "", "", "/: not a switch of ServicePack.exe"},
      // Typing errors that administrators meet.
      {{"--quiet", "/target=t"},
       TRunMode::Window,
       false,
       "t",
       "",
       "--quiet: not a switch of ServicePack.exe"},
      {{"\x96quiet", "/target=t"},  // an en dash of code page 1252
       TRunMode::Window,
       false,
       "t",
       "",
       "\x96quiet: not a switch of ServicePack.exe"},
      // /target="C:\dir\" /quiet: the backslash before the quote swallows the switch.
      {{"/target=C:\\dir\" /quiet"},
       TRunMode::Window,
       false,
       "C:\\dir\" /quiet",
       "",
       "/target: needs /quiet or /check"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "]";
    SCOPED_TRACE(line);
    const TCommandLine command = ParseCommandLine(c.arguments);
    EXPECT_EQ(command.Error, c.error);
    EXPECT_EQ(command.Mode, c.mode);
    EXPECT_EQ(command.Silent, c.silent);
    EXPECT_EQ(command.Target, c.target);
    EXPECT_EQ(command.LogFile, c.log);
  }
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
    EXPECT_EQ(log.Open(missing, ""),
              "The log " + missing + " cannot be opened: " + SysErrorMessage(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(log.IsOpen());
    log.Write({"nothing without a file"});
    ASSERT_EQ(log.Open(path, ""), "");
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

TEST(InstallLog, NamesOfDevicesAreNoLog) {
  const struct {
    const char* path;
    bool device;
  } cases[] = {
      {"COM1", true},
      {"com9.log", true},
      {"LPT1  ", true},
      {"C:\\Logs\\NUL.txt", true},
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

// The log may not be the target under any of the target's names: nothing is written to
// it then. Nor does a log count as the installation's help file.
TEST(InstallLog, NeverTheTargetNorItsHelpFile) {
  TempFolder temp;
  const std::string folder = temp.Subfolder("Stelvane Program");
  const std::string target = folder + "Stelvane.exe";
  WriteAll(target, std::string(2300000, 'S'));
  char shortFolder[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH), 0u);
  std::string forward = target;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  for (const std::string& name :
       {target, forward, std::string(shortFolder) + "STELVANE.EXE", target + "."}) {
    SCOPED_TRACE(name);
    TInstallLog log;
    EXPECT_EQ(log.Open(name, target), "The log " + name + " cannot be the log: it is the target");
    EXPECT_FALSE(log.IsOpen());
  }
  EXPECT_EQ(ReadAll(target), std::string(2300000, 'S'));

  // A log named as a help file beside the target is not one.
  const std::string logFile = folder + "install.chm";
  ASSERT_EQ(InstallLog.Open(logFile, target), "");
  EXPECT_TRUE(InstallLog.Is(logFile));
  const TInstallOutcome refused = CheckTarget(target);
  EXPECT_EQ(refused.Kind, TInstallOutcome::Refused);
  EXPECT_EQ(refused.ErrorCode, ErrorCodeBase() + kNoHelpFile);
  WriteAll(folder + "Stelvane.chm", std::string("help"));
  EXPECT_EQ(CheckTarget(target).Kind, TInstallOutcome::WouldReplace);
  InstallLog = TInstallLog();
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

}  // namespace
