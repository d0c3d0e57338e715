// The Install command's rules and texts, its outcomes' exit codes and the command line,
// as tables: all of it plain functions, also run natively under the sanitizers.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "InstallRules.h"
#include "InstallTexts.h"
#include "KindTable.h"
#include "RunEnd.h"
#include "SysErrorMessage.h"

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

// A log is never named like a file of an installation of Stelvane: no part of its last
// component, as Windows reads it, ends in .exe or .chm.
TEST(HasProgramOrHelpFileName, AnyPartOfTheLastComponentAsWindowsReadsIt) {
  const std::vector<TNameCase> cases = {
      {"C:\\Program Files\\Stelvane\\Stelvane.exe", true},
      {"C:\\H\\INST\\STELVANE.CHM", true},
      {"notes.chm", true},
      {"install.Exe", true},
      {"C:/logs/setup.EXE", true},
      {"C:\\logs\\help.chm.", true},  // Windows drops trailing dots and blanks
      {"C:\\logs\\help.chm . ", true},
      {"C:\\logs\\STELVA~1.CHM", true},      // a short name
      {"C:install.exe", true},               // the name follows a drive's colon
      {"C:\\inst\\Stelvane.chm:log", true},  // a stream of the help file
      {"C:\\inst\\Stelvane.chm::$DATA", true},
      {"C:\\logs\\install.log", false},
      {"C:\\logs\\install.log:notes", false},
      {"C:\\logs.chm\\install.log", false},  // only the last component counts
      {"C:\\logs\\install.chmlog", false},
      {"C:\\logs\\install.exe.log", false},
      {"C:\\logs\\exe", false},
      {"C:\\logs\\.chm", true},
      {"", false},
  };
  for (const TNameCase& c : cases) {
    EXPECT_EQ(HasProgramOrHelpFileName(c.Path), c.Accepted) << c.Path;
  }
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
  // A code of the customer's range, for which the system has no text of its own.
  EXPECT_EQ(ReplacementFailureText(0x20000001),
#ifdef _WIN32
            "Stelvane.exe could not be replaced.\rI/O error 536870913\r"
#else
            "Stelvane.exe could not be replaced.\rUnknown error 536870913\r"
#endif
            "Nothing was changed. Close Stelvane and any program that uses it, then press Install "
            "again.");
}

TEST(InstallTexts, WhyALeftoverIsKept) {
  using K = TLeftoverKept;
  const struct {
    TLeftoverKept why;
    const char* line;
  } cases[] = {
      {K::Folder, "Kept ~sp0001.tmp beside the target: it is a folder"},
      {K::Link, "Kept ~sp0001.tmp beside the target: it is a link to another file"},
      {K::OtherNames, "Kept ~sp0001.tmp beside the target: the file has other names too"},
      {K::Held, "Kept ~sp0001.tmp beside the target: another program holds it open"},
      {K::OtherBytes,
       "Kept ~sp0001.tmp beside the target: it is not a leftover of this service pack (other "
       "bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(LeftoverKeptLogLine("~sp0001.tmp", c.why, 0), c.line);
  // A code of the customer's range, for which the system has no text of its own.
  EXPECT_EQ(LeftoverKeptLogLine("~sp0001.tmp", K::Unreadable, 0x20000001),
#ifdef _WIN32
            "Kept ~sp0001.tmp beside the target: it cannot be opened, read or removed: I/O "
            "error 536870913"
#else
            "Kept ~sp0001.tmp beside the target: it cannot be opened, read or removed: Unknown "
            "error 536870913"
#endif
  );
}

// Every way a run ends: the code that deployment tools read (only 0 is a success that
// wrote or found the carried Stelvane.exe), the log's line and the box. The table of the
// program written out here, row by row.
TEST(RunEnd, EachEndHasItsCodeLineAndBox) {
  using R = TRunEnd;
  using B = TEndBox;
  TRunEnd refused = R::Refused;
  refused.ErrorCode = 2471;
  TRunEnd replaced = R::Replaced;
  replaced.Crc = 0xE2C3DB1F;
  TRunEnd lockUnusable = R::LockUnusable;
  lockUnusable.SystemError = 5;
  const std::string why = SysErrorMessage(5);
  const struct {
    TRunEnd end;
    int code;
    std::string line;
    TEndBox box;
    std::string text;
  } cases[] = {
      {R::WrongName, 4, "Refused: the file is not STELVANE.EXE", B::Error,
       "Please select the file STELVANE.EXE"},
      {refused, 4, "Refused with error code 2471", B::Error,
       "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #2471"},
      {R::AlreadyInstalled, 0,
       "The target holds the carried Stelvane.exe already: nothing to write", B::None, ""},
      {R::WouldReplace, 1, "Every check passed: an install would replace the target", B::None, ""},
      {replaced, 0, "Replaced: CRC-32 of the file on disk e2c3db1f", B::Information,
       "Service pack 3 successfully installed"},
      {R::Replaced, 0, "Replaced, but the file cannot be read back", B::Information,
       "Service pack 3 successfully installed"},
      {R::Busy, 1618, "Another copy of the Service Pack is installing: nothing was done", B::Error,
       "Another copy of the Service Pack is installing. Wait until it has finished, then press "
       "Install again."},
      {lockUnusable, 7,
       "Another account holds the install lock of the Service Pack, and its access list shuts "
       "this one out: " +
           why + " Nothing was done; restart Windows, then install again",
       B::Error,
       "Another account holds the install lock of the Service Pack, and its access list shuts "
       "this one out.\r" +
           why + "\rNothing was changed. Restart Windows, then press Install again."},
      {{R::PathNotCarried, "C:\\????\\Stelvane.exe"},
       2,
       "The folder's name holds characters that this Windows cannot pass to the service pack: "
       "C:\\????\\Stelvane.exe. Install the service pack on Windows 10 version 1903 or later, or "
       "rename the folder.",
       B::Error,
       "The folder's name holds characters that this Windows cannot pass to the service "
       "pack:\rC:\\????\\Stelvane.exe\rInstall the service pack on Windows 10 version 1903 or "
       "later, or rename the folder."},
      {{R::Damaged, "it carries no Stelvane.exe"},
       6,
       "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again (it carries no "
       "Stelvane.exe)",
       B::Application,
       "This service pack is damaged and cannot install anything.\rPlease obtain Stelvane 4.0 "
       "Service Pack 3 again."},
      {R::WindowClosed, 0, "", B::None, ""},
      {R::NobodyCanSee, 2,
       "Nobody can see a window here (a service or session 0): run ServicePack.exe with /quiet "
       "or /check",
       B::None, ""},
      {{R::LogRefused, "The log COM1 cannot be the log: it names a device, not a file"},
       2,
       "",
       B::Application,
       "The log COM1 cannot be the log: it names a device, not a file"},
      {R::CouldNotRun, 7, "The service pack could not do its work", B::DefaultError,
       "The service pack could not do its work"},
      {{R::CouldNotRun, "std::bad_alloc"},
       7,
       "The service pack could not do its work: std::bad_alloc",
       B::DefaultError,
       "std::bad_alloc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ExitCodeOf(c.end), c.code);
    EXPECT_EQ(LogLineOf(c.end), c.line);
    EXPECT_EQ(BoxOf(c.end), c.box);
    EXPECT_EQ(BoxTextOf(c.end), c.text);
  }
  // The ends whose texts hold the system's own or the usage.
  TRunEnd unusable = R::TargetUnusable, failed = R::ReplaceFailed;
  unusable.SystemError = failed.SystemError = 0x20000001;
  EXPECT_EQ(ExitCodeOf(unusable), 3);
  EXPECT_EQ(BoxOf(unusable), B::DefaultError);
  EXPECT_EQ(LogLineOf(unusable).rfind("The target cannot be opened or measured: ", 0), 0u);
  EXPECT_EQ(ExitCodeOf(failed), 5);
  EXPECT_EQ(BoxOf(failed), B::Error);
  EXPECT_EQ(LogLineOf(failed).rfind("The replacement failed: ", 0), 0u);
  const TRunEnd typo{R::NotUnderstood, "/quite: not a switch of ServicePack.exe"};
  EXPECT_EQ(ExitCodeOf(typo), 2);
  EXPECT_EQ(LogLineOf(typo),
            "The command line is not understood: /quite: not a switch of ServicePack.exe");
  EXPECT_EQ(BoxOf(typo), B::Application);
  EXPECT_EQ(BoxTextOf(typo), LogLineOf(typo) + "\r\r" + UsageText());
  EXPECT_EQ(ExitCodeLogLine(1618), "Exit code 1618");
  EXPECT_EQ(ExitCodeOf(R::UsageShown), 0);
  EXPECT_EQ(BoxOf(R::UsageShown), B::Usage);
  EXPECT_EQ(BoxTextOf(R::UsageShown), UsageText());
}

// The check that holds the run ends' table and the install texts to their kinds (each a
// static_assert of the program's): it finds two rows swapped, a kind without a row and a
// row too many.
TEST(KindTable, RowsOutOfPlaceAreFound) {
  enum TColour { Red, Green, Blue };
  struct TRow {
    TColour Kind;
    const char* Name;
  };
  constexpr TRow inPlace[] = {{Red, "red"}, {Green, "green"}, {Blue, "blue"}};
  constexpr TRow swapped[] = {{Red, "red"}, {Blue, "blue"}, {Green, "green"}};
  constexpr TRow missing[] = {{Red, "red"}, {Green, "green"}};
  constexpr TRow extra[] = {{Red, "red"}, {Green, "green"}, {Blue, "blue"}, {Blue, "blue"}};
  EXPECT_TRUE(EachRowInItsPlace(inPlace, Blue));
  EXPECT_FALSE(EachRowInItsPlace(swapped, Blue));
  EXPECT_FALSE(EachRowInItsPlace(missing, Blue));
  EXPECT_FALSE(EachRowInItsPlace(extra, Blue));
}

#ifdef README_FILE
// The README's table of exit codes, for the administrators who script installs, lists
// exactly the codes that the program's runs end with (and Windows' own 740), and so does
// the usage that /? shows.
TEST(RunEnd, TheReadmeAndTheUsageListEveryExitCode) {
  std::set<int> codes;
  for (int kind = 0; kind <= TRunEnd::CouldNotRun; ++kind) {
    codes.insert(ExitCodeOf(static_cast<TRunEnd::TKind>(kind)));
  }
  std::ifstream readme(README_FILE);
  ASSERT_TRUE(readme) << README_FILE;
  std::set<int> listed;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| Code | `/quiet` | `/check` |", 0) == 0) {
      inTable = true;
    } else if (inTable && line.rfind("| ", 0) == 0 && line.size() > 2 && isdigit(line[2])) {
      listed.insert(std::stoi(line.substr(2)));
    } else if (inTable && line.rfind("|---", 0) != 0) {
      break;
    }
  }
  std::set<int> expected = codes;
  expected.insert(740);  // Windows', when it refuses to start the program without elevation
  EXPECT_EQ(listed, expected);
  for (const int code : codes) {
    EXPECT_NE(UsageText().find(" " + std::to_string(code) + " "), std::string::npos) << code;
  }
}
#endif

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
      {{"/quiet", "/check", "/target=t", "/help"},
       TRunMode::Help,
       true,
       "t",
       "",
       "/help: stands alone; no other switch goes with it"},
      {{"/?", "/log=l"},
       TRunMode::Help,
       false,
       "",
       "l",
       "/?: stands alone; no other switch goes with it"},
      {{"/quiet"}, TRunMode::Quiet, true, "", "", "/quiet: needs /target=PATH"},
      {{"/check", "/target="}, TRunMode::Check, true, "", "", "/target=: needs a value after ="},
      {{"/quiet", "/target", "/log=l"},
       TRunMode::Quiet,
       true,
       "",
       "l",
       "/target: needs a value after ="},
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
      {{"/quiet", "/install", "/target=t"},
       TRunMode::Quiet,
       true,
       "t",
       "",
       "/install: not a switch of ServicePack.exe"},
      // The target's path without its switch.
      {{"/quiet", "C:\\Program Files\\Stelvane\\Stelvane.exe"},
       TRunMode::Quiet,
       true,
       "",
       "",
       "C:\\Program Files\\Stelvane\\Stelvane.exe: not a switch of ServicePack.exe"},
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

}  // namespace
