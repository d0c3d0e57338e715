// ServicePack.exe as administrators run it: started as a process of its own with the
// switches of the command line, under Wine on a display. Each run is watched for a
// visible window until it ends; then its exit code, the target's bytes and time stamps
// and the lines of its log are checked.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <sddl.h>
#include <tlhelp32.h>
#include <winsafer.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CodePage.h"
#include "Crc32.h"
#include "FormCheckValue.h"
#include "FormLexer.h"
#include "GuiDriver.h"
#include "HexDigits.h"
#include "Install.h"
#include "InstallLock.h"
#include "InstallLockHolder.h"
#include "InstallRules.h"
#include "KitFiles.h"
#include "Links.h"
#include "LittleEndian.h"
#include "PeResources.h"
#include "SysUtils.h"
#include "SystemText.h"
#include "TargetProbes.h"
#include "TestFiles.h"
#include "UnderWine.h"

namespace {

const char* const kTitle = "Service Pack";

// Whether a top-level window of the process is visible.
bool ShowsAWindow(DWORD processId) {
  struct TSearch {
    DWORD Process;
    bool Found;
  } search = {processId, false};
  EnumWindows(
      [](HWND window, LPARAM data) CALLBACK -> BOOL {
        auto& search = *reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search.Process && IsWindowVisible(window)) search.Found = true;
        return !search.Found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

struct TRun {
  DWORD ExitCode = STILL_ACTIVE;
  bool WindowSeen = false;
};

// Runs ServicePack.exe (or a copy at program) with these arguments until it ends,
// looking for a visible window of it all the while.
TRun RunServicePack(const std::string& arguments, const std::string& program = ServicePackFile(),
                    const gui::TStartIn& where = {}) {
  TRun run;
  gui::TProgram started(program, arguments, where);
  if (!started.Started()) {
    ADD_FAILURE() << program << " did not start: error " << started.StartError();
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((run.ExitCode = started.WaitForExit(5)) == STILL_ACTIVE &&
         std::chrono::steady_clock::now() < deadline) {
    run.WindowSeen = run.WindowSeen || ShowsAWindow(started.Id());
  }
  EXPECT_NE(run.ExitCode, STILL_ACTIVE) << arguments << ": did not end";
  return run;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The lines of a log without their time stamps, each of which is checked: the local
// date and time as "YYYY-MM-DD hh:mm:ss", then one space.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadAll(path);
  for (const std::string& line : CrLfLines(text)) {
    const std::string form = "dddd-dd-dd dd:dd:dd ";
    bool stamped = line.size() > form.size();
    for (size_t i = 0; stamped && i < form.size(); ++i) {
      stamped =
          form[i] == 'd' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == form[i];
    }
    EXPECT_TRUE(stamped) << "a line without its time stamp: " << line;
    lines.push_back(stamped ? line.substr(form.size()) : line);
  }
  EXPECT_TRUE(text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
      << "the log does not end with a whole line";
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Each expected text begins a line of the log, in this order.
void ExpectLogLines(const std::string& path, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = LogLines(path);
  size_t next = 0;
  for (const std::string& text : expected) {
    while (next < lines.size() && lines[next].compare(0, text.size(), text) != 0) ++next;
    if (next == lines.size()) {
      ADD_FAILURE() << "no line \"" << text << "\" where expected in the log:\n" << Joined(lines);
      return;
    }
    ++next;
  }
}

FILETIME LastWriteTime(const std::string& path) {
  FILETIME written = {};
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
  }
  return written;
}

// Sets the creation, access and write times of the file to one moment of 2001.
void MakeOld(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const SYSTEMTIME moment = {2001, 5, 2, 16, 12, 30, 0, 0};
  FILETIME old;
  SystemTimeToFileTime(&moment, &old);
  SetFileTime(file, &old, &old, &old);
  CloseHandle(file);
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return CompareFileTime(&a, &b) == 0;
}

// In the window of program, as a user does: presses Install and chooses target in the
// open dialog. Gives the window; none, with a failure, when it or the dialog never comes.
HWND PressInstallAndChoose(const gui::TProgram& program, const std::string& target) {
  const HWND form = gui::WaitForWindow("Stelvane 4.0 Service Pack 3", nullptr, program.Id());
  if (form) PostMessageA(FindWindowExA(form, nullptr, nullptr, "Install"), BM_CLICK, 0, 0);
  const HWND dialog =
      form ? gui::WaitForWindow("Please open the file: Stelvane.exe", nullptr, program.Id())
           : nullptr;
  if (!dialog) {
    ADD_FAILURE() << (form ? "no open dialog" : "no window");
    return nullptr;
  }
  gui::SetDialogFileName(dialog, target);
  gui::PressButton(dialog, IDOK);
  return form;
}

// An installation of Stelvane 4.0 in a folder of its own: the old Stelvane.exe and its
// help file; the log beside the folder. The folder lies in the user's temporary folder,
// or below the folder given.
struct TInstallation {
  explicit TInstallation(const std::string& folder = "Stelvane", const std::string& base = "")
      : Temp(base) {
    Folder = Temp.Subfolder(folder);
    Target = Folder + "Stelvane.exe";
    Log = Temp / "install.log";
    WriteAll(Target, Old);
    WriteAll(Folder + "Stelvane.chm", std::string("Stelvane 4.0 Help\r\n"));
  }
  std::string Switches(const std::string& mode) const {
    return mode + " /target=" + Quoted(Target) + " /log=" + Quoted(Log);
  }

  TempFolder Temp;
  std::string Folder, Target, Log;
  const std::vector<uint8_t> Old = ReadBytes(OldStelvaneFile());
  const std::vector<uint8_t> New = ReadBytes(CarriedStelvaneFile());
};

TEST(Unattended, QuietInstallsWithoutAWindowAndLogsEveryStep) {
  TInstallation installation;
  ASSERT_EQ(installation.Old.size(), 2305024u);
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_FALSE(run.WindowSeen);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  EXPECT_EQ(Entries(installation.Folder),
            std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}))
      << "nothing else is left beside the target";
  const std::string crc = HexDigits(Crc32(installation.New.data(), installation.New.size()), 8);
  ExpectLogLines(
      installation.Log,
      {"ServicePack.exe 4.0.3.0, command line: \"" + ServicePackFile() + "\" /quiet /target=",
       "Target: " + installation.Target, "Name check: passed", "Size: 2305024 bytes",
       "Help files: Stelvane.chm", "Size check: passed", "Help file check: passed",
       "Replacing " + installation.Target, "Replaced: CRC-32 of the file on disk " + crc,
       "Exit code 0"});
  const std::vector<std::string> lines = LogLines(installation.Log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Exit code 0") << "the exit code comes last";

  // A second run appends to the log.
  EXPECT_EQ(RunServicePack(installation.Switches("/check")).ExitCode, 0u);
  const std::vector<std::string> appended = LogLines(installation.Log);
  ASSERT_GT(appended.size(), lines.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), appended.begin()));
}

// A target that holds the carried Stelvane.exe already is left as it is, time stamps
// and all; a dry run of an old target writes nothing but the log.
TEST(Unattended, NothingIsWrittenWhenNothingIsToBeDone) {
  const struct {
    const char* mode;
    bool installed;
    DWORD exitCode;
    const char* logLine;
  } cases[] = {
      {"/quiet", true, 0, "The target holds the carried Stelvane.exe already: nothing to write"},
      {"/check", true, 0, "The target holds the carried Stelvane.exe already: nothing to write"},
      {"/check", false, 1, "Every check passed: an install would replace the target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.installed ? " of an installed target" : ""));
    TInstallation installation;
    const std::vector<uint8_t> before = c.installed ? installation.New : installation.Old;
    WriteAll(installation.Target, before);
    MakeOld(installation.Target);
    const FILETIME written = LastWriteTime(installation.Target);

    const TRun run = RunServicePack(installation.Switches(c.mode));
    EXPECT_EQ(run.ExitCode, c.exitCode);
    EXPECT_FALSE(run.WindowSeen);
    EXPECT_TRUE(ReadBytes(installation.Target) == before);
    EXPECT_TRUE(SameTime(LastWriteTime(installation.Target), written));
    ExpectLogLines(installation.Log, {"Help file check: passed", c.logLine,
                                      "Exit code " + std::to_string(c.exitCode)});
  }
}

// The checks refuse as the window does, with the same error code; a target that cannot
// be opened or measured is a code of its own. Nothing is written.
TEST(Unattended, RefusedAndUnusableTargetsAreLeftAlone) {
  const int32_t base = ErrorCodeBase();
  const struct {
    const char* what;
    std::function<std::string(TInstallation&)> prepare;  // gives the target to name
    DWORD exitCode;
    std::string logLine;
  } cases[] = {
      {"no help file",
       [](TInstallation& i) {
         DeleteFileA((i.Folder + "Stelvane.chm").c_str());
         return i.Target;
       },
       4, "Refused with error code " + std::to_string(base + 1)},
      {"too small",
       [](TInstallation& i) {
         WriteAll(i.Target, std::string(2249999, 'S'));
         return i.Target;
       },
       4, "Refused with error code " + std::to_string(base + 2)},
      {"too large and no help file",
       [](TInstallation& i) {
         WriteAll(i.Target, std::string(2400001, 'L'));
         DeleteFileA((i.Folder + "Stelvane.chm").c_str());
         return i.Target;
       },
       4, "Refused with error code " + std::to_string(base + 3)},
      {"another name",
       [](TInstallation& i) {
         const std::string other = i.Folder + "Stelvane.exe.bak";
         WriteAll(other, i.Old);
         return other;
       },
       4, "Name check: failed"},
      {"missing", [](TInstallation& i) { return i.Folder + "Missing\\Stelvane.exe"; }, 3,
       "The target cannot be opened or measured: "},
  };
  for (const char* mode : {"/quiet", "/check"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(mode) + ", " + c.what);
      TInstallation installation;
      const std::string target = c.prepare(installation);
      const std::vector<uint8_t> before = ReadBytes(target);
      const TRun run = RunServicePack(std::string(mode) + " /target=" + Quoted(target) +
                                      " /log=" + Quoted(installation.Log));
      EXPECT_EQ(run.ExitCode, c.exitCode);
      EXPECT_FALSE(run.WindowSeen);
      EXPECT_TRUE(ReadBytes(target) == before);
      ExpectLogLines(installation.Log, {c.logLine, "Exit code " + std::to_string(c.exitCode)});
    }
  }
}

// Stelvane running: its executable cannot be opened for writing.
TEST(Unattended, TargetInUseCannotBeMeasured) {
  TInstallation installation;
  HeldFile running(installation.Target, FILE_SHARE_READ);
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 3u);
  running.Close();
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  ExpectLogLines(installation.Log, {"The target cannot be opened or measured: ", "Exit code 3"});
}

// A read-only Stelvane.exe cannot be opened for the checks, which open it for writing
// too: the measuring open is denied, and nothing is written.
TEST(Unattended, ReadOnlyTargetIsRefusedAtItsMeasuring) {
  if (UnderWine()) GTEST_SKIP() << "Wine run as root opens a read-only file for writing";
  for (const char* mode : {"/quiet", "/check"}) {
    SCOPED_TRACE(mode);
    TInstallation installation;
    ASSERT_TRUE(SetFileAttributesA(installation.Target.c_str(), FILE_ATTRIBUTE_READONLY));
    const TRun run = RunServicePack(installation.Switches(mode));
    EXPECT_EQ(run.ExitCode, 3u);
    EXPECT_FALSE(run.WindowSeen);
    EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
    EXPECT_EQ(GetFileAttributesA(installation.Target.c_str()), DWORD{FILE_ATTRIBUTE_READONLY});
    ExpectLogLines(installation.Log,
                   {"The target cannot be opened or measured: " + SystemText(ERROR_ACCESS_DENIED),
                    "Exit code 3"});
  }
}

// What the command line does not understand ends with 2, its line in the log and no box
// where the run is silent, and changes nothing; a /? beside /check shows no usage. Which
// command lines are understood is ParseCommandLine's table (install_rules_test).
TEST(Unattended, CommandLinesThatAreNotUnderstoodChangeNothing) {
  TInstallation installation;
  const std::string target = " /target=" + Quoted(installation.Target);
  const std::string log = " /log=" + Quoted(installation.Log);
  const struct {
    std::string arguments;
    std::string logLine;
  } cases[] = {
      {"/quiet /install" + target + log,
       "The command line is not understood: /install: not a switch of ServicePack.exe"},
      // The usage beside a dry run would pass for its result.
      {"/check" + target + log + " /?",
       "The command line is not understood: /?: stands alone; no other switch goes with it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    DeleteFileA(installation.Log.c_str());
    const TRun run = RunServicePack(c.arguments);
    EXPECT_EQ(run.ExitCode, 2u);
    EXPECT_FALSE(run.WindowSeen);
    EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
    ExpectLogLines(installation.Log, {c.logLine, "Exit code 2"});
  }
}

// Switches in any letter case, with '-', and paths with spaces quoted either way.
TEST(Unattended, SwitchesIgnoreCaseAndQuotedPathsMayHoldSpaces) {
  for (const char* form : {"-QUIET -Target=\"%\"", "\"/target=%\" /Quiet"}) {
    SCOPED_TRACE(form);
    TInstallation installation("Program Files (x86)");
    std::string arguments = form;
    arguments.replace(arguments.find('%'), 1, installation.Target);
    const TRun run = RunServicePack(arguments);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  }
}

// While another copy holds the install lock, an install does nothing and says so with
// 1618; a dry run takes no lock.
TEST(Unattended, AnotherInstallHoldingTheLockIsLeftToFinish) {
  TInstallation installation;
  TInstallLockHolder otherCopy;
  TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 1618u);
  EXPECT_FALSE(run.WindowSeen);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  ExpectLogLines(
      installation.Log,
      {"Another copy of the Service Pack is installing: nothing was done", "Exit code 1618"});
  EXPECT_EQ(RunServicePack(installation.Switches("/check")).ExitCode, 1u);

  otherCopy.Release();
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
}

// A virus scanner that holds the target for a moment, sharing reading and writing:
// the checks can read it, the replacement waits for it.
// It lets go once the updater has said in the log that it waits.
TEST(Unattended, TargetHeldForAMomentIsReplaced) {
  TInstallation installation;
  HeldFile scanner(installation.Target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  const std::string waiting = "Stelvane.exe is in use: waiting up to 3 seconds";
  gui::TDriverThread release([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(installation.Log).find(waiting) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      Sleep(5);
    }
    scanner.Close();
  });
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  release.Join();
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  ExpectLogLines(installation.Log,
                 {"Replacing ", waiting, "Replaced: CRC-32 of the file on disk ", "Exit code 0"});
}

// The replaced Stelvane.exe keeps what the old one had, as Windows' own replacement of a
// file keeps it (of it Wine shows the attributes).
TEST(Unattended, ReplacedFileKeepsItsAttributes) {
  TInstallation installation;
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(installation.Target.c_str(), attributes));
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  EXPECT_EQ(GetFileAttributesA(installation.Target.c_str()), attributes);
}

// What a killed install of this service pack left beside the target goes with the next
// install, and links named like leftovers stay, with their line in the log: a link to
// the target, to the help file, and to a file elsewhere that holds a part of the carried
// bytes, none of which changes. Which files are leftovers is the replacement's own table
// (filereplace_test), and so are links of either kind; here the install cleans up, and
// Wine's Unix links, which a Windows call takes for files, meet the whole program.
TEST(Unattended, OnlyLeftoversOfThisServicePackGo) {
  TInstallation installation;
  const std::vector<uint8_t>& carried = installation.New;
  const std::vector<uint8_t> part(carried.begin(), carried.begin() + 4096);
  const std::string help = installation.Folder + "Stelvane.chm";
  const std::string elsewhere = installation.Temp / "elsewhere.bin";
  WriteAll(elsewhere, part);
  WriteAll(installation.Folder + "~sp0001.tmp", carried);
  const TUnixLinksRemoved linksRemoved(installation.Temp.path());
  const struct {
    const char* name;
    std::string leadsTo;
  } links[] = {
      {"~sp0005.tmp", installation.Target}, {"~sp0006.tmp", help}, {"~sp0007.tmp", elsewhere}};
  for (const auto& link : links) {
    ASSERT_EQ(MakeSymbolicLink(NativeLinkKind(), link.leadsTo, installation.Folder + link.name),
              "");
  }

  const TRun run = RunServicePack(installation.Switches("/quiet"));

  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  EXPECT_EQ(ReadAll(help), "Stelvane 4.0 Help\r\n");
  EXPECT_TRUE(ReadBytes(elsewhere) == part);
  EXPECT_EQ(Entries(installation.Folder),
            std::vector<std::string>(
                {"~sp0005.tmp", "~sp0006.tmp", "~sp0007.tmp", "Stelvane.chm", "Stelvane.exe"}));
  std::vector<std::string> kept;
  for (const std::string& line : LogLines(installation.Log)) {
    if (line.compare(0, 5, "Kept ") == 0) kept.push_back(line);
  }
  std::sort(kept.begin(), kept.end());
  const std::string link = " beside the target: it is a link to another file";
  EXPECT_EQ(kept, std::vector<std::string>({"Kept ~sp0005.tmp" + link, "Kept ~sp0006.tmp" + link,
                                            "Kept ~sp0007.tmp" + link}));
}

// A 32-bit program's file-system redirection of system32, off for the scope, so that a
// test can plant and read its files in system32 itself (64-bit Windows and Wine redirect
// it to syswow64). Nothing where there is no redirection.
class TRedirectionOff {
 public:
  TRedirectionOff() : FOff(Wow64DisableWow64FsRedirection(&FFormer)) {}
  ~TRedirectionOff() {
    if (FOff) Wow64RevertWow64FsRedirection(FFormer);
  }
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;

 private:
  void* FFormer = nullptr;
  BOOL FOff;
};

// A file that a test planted where no run may write, with the bytes it planted.
struct TDecoy {
  std::string Path;
  std::vector<uint8_t> Bytes;
};

TDecoy Plant(const std::string& path, const std::vector<uint8_t>& bytes) {
  const TRedirectionOff off;
  WriteAll(path, bytes);
  return {path, bytes};
}

void ExpectUnchanged(const std::vector<TDecoy>& decoys) {
  const TRedirectionOff off;
  for (const TDecoy& decoy : decoys) {
    EXPECT_TRUE(ReadBytes(decoy.Path) == decoy.Bytes) << decoy.Path << " changed";
  }
}

// A folder of the test's own in system32 and its twin in syswow64, each with a
// Stelvane.exe and a help file of its own, removed with all in them at the end.
class TSystemFolders {
 public:
  explicit TSystemFolders(const std::vector<uint8_t>& bytes) {
    char system[MAX_PATH], wow64[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);  // system32, for a 32-bit program too
    if (!GetSystemWow64DirectoryA(wow64, MAX_PATH)) return;
    const std::string name = "\\zzstelvane." + std::to_string(GetCurrentProcessId()) + "\\";
    FSystem = system + name;
    FWow64 = wow64 + name;
    const TRedirectionOff off;
    for (const std::string& folder : {FSystem, FWow64}) {
      CreateDirectoryA(folder.c_str(), nullptr);
      WriteAll(folder + "Stelvane.chm", std::string("help"));
    }
    // Each its own bytes, so that a swap of one for the other shows.
    FSystemExe = Plant(FSystem + "Stelvane.exe", bytes);
    std::vector<uint8_t> other = bytes;
    other.back() ^= 0xFF;
    FWow64Exe = Plant(FWow64 + "Stelvane.exe", other);
    FVictims = {Plant(FSystem + "zzvictim.dll", bytes), Plant(FWow64 + "zzvictim.dll", other)};
  }
  ~TSystemFolders() {
    const TRedirectionOff off;
    for (const std::string& folder : {FSystem, FWow64}) {
      if (!folder.empty()) RemoveTree(folder);
    }
  }
  TSystemFolders(const TSystemFolders&) = delete;
  TSystemFolders& operator=(const TSystemFolders&) = delete;

  bool Missing() const { return FWow64.empty(); }
  const TDecoy& SystemExe() const { return FSystemExe; }
  const TDecoy& Wow64Exe() const { return FWow64Exe; }
  const std::vector<TDecoy>& Victims() const { return FVictims; }

 private:
  std::string FSystem, FWow64;
  TDecoy FSystemExe, FWow64Exe;
  std::vector<TDecoy> FVictims;
};

bool Is32BitOn64BitWindows() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Makes path a symbolic link to leadsTo, with the redirection of system32 off (a Unix
// link under Wine takes its target's Unix path, which the redirection would change).
std::string LinkTo(const std::string& leadsTo, const std::string& path) {
  const TRedirectionOff off;
  return MakeSymbolicLink(NativeLinkKind(), leadsTo, path);
}

// A link in Stelvane.exe's place, as a user who may write to the installation's folder
// could plant it, is judged at the file that it leads to, in a dry run and an install
// alike: a file of another name, one in a folder without a help file, the end of a chain
// of links, files in system32 (which the 32-bit build reaches only through its
// redirection). No file that the test planted changes; a link to a sound installation
// elsewhere installs there, and stays a link.
TEST(Unattended, LinksInTheTargetsPlaceAreJudgedAtTheFileTheyLeadTo) {
  if (const std::string missing = LinkKindMissing(NativeLinkKind()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const std::vector<uint8_t> old = ReadBytes(OldStelvaneFile());
  const TSystemFolders system(old);
  const bool redirected = Is32BitOn64BitWindows();
  const std::string wrongName = "Refused: the file is not STELVANE.EXE";
  const std::string noHelpFile = "Refused with error code " + std::to_string(ErrorCodeBase() + 1);
  const std::string changed = "Stelvane.exe changed after the checks: nothing was written";
  struct TRow {
    const char* name;
    // Plants what the link leads to beside the installation and gives it; adds what no
    // run may change to the decoys.
    std::function<std::string(const TInstallation&, std::vector<TDecoy>&)> plant;
    DWORD check, quiet;
    std::string logLine;
  };
  const std::vector<TRow> rows = {
      {"a file of another name",
       [&](const TInstallation& in, std::vector<TDecoy>& decoys) {
         decoys.push_back(Plant(in.Temp.Subfolder("other") + "important.dat", old));
         return decoys.back().Path;
       },
       4, 4, wrongName},
      {"a Stelvane.exe without a help file",
       [&](const TInstallation& in, std::vector<TDecoy>& decoys) {
         decoys.push_back(Plant(in.Temp.Subfolder("bare") + "Stelvane.exe", old));
         return decoys.back().Path;
       },
       4, 4, noHelpFile},
      {"a chain of links",
       [&](const TInstallation& in, std::vector<TDecoy>& decoys) {
         decoys.push_back(Plant(in.Temp.Subfolder("other") + "important.dat", old));
         const std::string hop = in.Temp.Subfolder("hop");
         WriteAll(hop + "Stelvane.chm", std::string("help"));
         EXPECT_EQ(LinkTo(decoys.back().Path, hop + "Stelvane.exe"), "");
         return hop + "Stelvane.exe";
       },
       4, 4, wrongName},
      {"a file of another name in system32",
       [&](const TInstallation&, std::vector<TDecoy>& decoys) {
         decoys = system.Victims();
         return decoys.front().Path;
       },
       4, 4, wrongName},
      // The 32-bit build reaches the folder of system32 only as syswow64, which holds
      // another file: it writes nothing. The 64-bit build replaces what the link leads to.
      {"a Stelvane.exe in system32",
       [&](const TInstallation&, std::vector<TDecoy>& decoys) {
         decoys = {system.Wow64Exe()};
         if (redirected) decoys.push_back(system.SystemExe());
         return system.SystemExe().Path;
       },
       redirected ? 5u : 1u, redirected ? 5u : 0u,
       redirected ? changed : "Stelvane.exe is a link to "},
      {"a sound installation elsewhere",
       [&](const TInstallation& in, std::vector<TDecoy>&) {
         const std::string real = in.Temp.Subfolder("real");
         WriteAll(real + "Stelvane.exe", old);
         WriteAll(real + "Stelvane.chm", std::string("help"));
         return real + "Stelvane.exe";
       },
       1, 0, "Stelvane.exe is a link to "},
  };
  for (const TRow& row : rows) {
    if (system.Missing() && std::string(row.name).find("system32") != std::string::npos) {
      std::cout << "[          ] without " << row.name << ": no syswow64 here\n";
      continue;
    }
    for (const char* mode : {"/check", "/quiet"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + mode);
      TInstallation installation;
      const TUnixLinksRemoved linksRemoved(installation.Temp.path());
      std::vector<TDecoy> decoys;
      const std::string leadsTo = row.plant(installation, decoys);
      ASSERT_TRUE(DeleteFileA(installation.Target.c_str()));
      ASSERT_EQ(LinkTo(leadsTo, installation.Target), "");
      const TRun run = RunServicePack(installation.Switches(mode));
      EXPECT_EQ(run.ExitCode, mode == std::string("/check") ? row.check : row.quiet);
      EXPECT_FALSE(run.WindowSeen);
      ExpectLogLines(installation.Log, {row.logLine});
      ExpectUnchanged(decoys);
      EXPECT_EQ(Entries(installation.Folder),
                std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}));
      if (run.ExitCode == 0) {
        const TRedirectionOff off;
        EXPECT_TRUE(ReadBytes(leadsTo) == installation.New) << leadsTo;
        // Still a link: the name leads to the file replaced, in another folder.
        EXPECT_EQ(FileIdentityOf(installation.Target), FileIdentityOf(leadsTo));
        const TOwnedHandle link(
            CreateFileA(installation.Target.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(FinalPathOf(link.get()).find(installation.Folder), std::string::npos);
      }
    }
  }
}

// A log that is a link is judged at the file that it leads to: a symbolic link to a
// program, and a hard link, whose other name may be anything. Every mode ends with 2,
// the window's after its box, and nothing gains a byte.
TEST(Unattended, LogThatIsALinkIsJudgedAtItsFile) {
  TInstallation installation;
  const TUnixLinksRemoved linksRemoved(installation.Temp.path());
  const std::vector<TDecoy> decoys = {
      Plant(installation.Temp.Subfolder("programs") + "tool.exe", {'M', 'Z', 0x90, 0}),
      Plant(installation.Temp / "data.txt", {'d', 'a', 't', 'a'})};
  std::vector<std::string> logs = {installation.Temp / "hard.log"};
  ASSERT_TRUE(CreateHardLinkA(logs[0].c_str(), decoys[1].Path.c_str(), nullptr));
  const std::string symbolic = installation.Temp / "linked.log";
  if (const std::string missing = LinkTo(decoys[0].Path, symbolic); missing.empty()) {
    logs.push_back(symbolic);
  } else {
    std::cout << "[          ] without a symbolic link: " << missing << "\n";
  }
  for (const std::string& log : logs) {
    for (const char* mode : {"/quiet", "/check", ""}) {
      SCOPED_TRACE(log + " " + mode);
      const std::string arguments =
          *mode ? std::string(mode) + " /target=" + Quoted(installation.Target) : "";
      gui::TProgram program(ServicePackFile(), arguments + " /log=" + Quoted(log));
      ASSERT_TRUE(program.Started());
      if (!*mode) {
        const HWND box = gui::WaitForMessageBox(kTitle, program.Id());
        ASSERT_TRUE(box);
        EXPECT_EQ(gui::MessageBoxText(box).rfind("The log " + log + " cannot be the log: ", 0), 0u)
            << gui::MessageBoxText(box);
        gui::PressButton(box, IDOK);
      }
      EXPECT_EQ(program.WaitForExit(), 2u);
    }
  }
  ExpectUnchanged(decoys);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
}

// The CRC-32 of every "Replaced" line of a log.
std::vector<std::string> ReplacedCrcs(const std::string& log) {
  std::vector<std::string> crcs;
  const std::string replaced = "Replaced: CRC-32 of the file on disk ";
  for (const std::string& line : LogLines(log)) {
    if (line.compare(0, replaced.size(), replaced) == 0)
      crcs.push_back(line.substr(replaced.size()));
  }
  return crcs;
}

// An installation, and a file elsewhere that the links put in Stelvane.exe's place lead
// to, which no run may change; the CRC-32 of the carried Stelvane.exe.
struct TSwappedInstallation {
  TInstallation Installation;
  TUnixLinksRemoved LinksRemoved{Installation.Temp.path()};
  TDecoy Decoy =
      Plant(Installation.Temp.Subfolder("elsewhere") + "small.dat", {'s', 'm', 'a', 'l', 'l'});
  std::string CarriedCrc = HexDigits(Crc32(Installation.New.data(), Installation.New.size()), 8);
};

// Stelvane.exe is swapped for a link to a file outside its folder, in one step, at each
// step of the log between its measuring and its replacement: every install ends either
// with the checked file replaced, or with 5 and nothing written, and the file that the
// link leads to never changes.
TEST(Unattended, TargetSwappedForALinkAfterItsChecksIsNeverWrittenThrough) {
  if (const std::string missing = LinkKindMissing(NativeLinkKind()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const TSwappedInstallation swapped;
  const TInstallation& installation = swapped.Installation;
  const TDecoy& decoy = swapped.Decoy;
  const std::string aside = installation.Temp / "checked.exe",
                    link = installation.Folder + "swap.lnk";
  for (const char* step :
       {"Size: ", "Help files: ", "Size check: ", "Help file check: ", "Replacing "}) {
    SCOPED_TRACE(step);
    RemoveUnixLinks(installation.Temp.path());
    DeleteFileA(installation.Target.c_str());
    DeleteFileA(aside.c_str());
    DeleteFileA(installation.Log.c_str());
    WriteAll(installation.Target, installation.Old);
    ASSERT_EQ(MakeSymbolicLink(NativeLinkKind(), decoy.Path, link), "");
    gui::TProgram run(ServicePackFile(), installation.Switches("/quiet"));
    ASSERT_TRUE(run.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(installation.Log).find(step) == std::string::npos &&
           run.WaitForExit(1) == STILL_ACTIVE && std::chrono::steady_clock::now() < deadline) {
    }
    // The checked file keeps a name of its own; the link takes Stelvane.exe's at once.
    ASSERT_TRUE(CreateHardLinkA(aside.c_str(), installation.Target.c_str(), nullptr));
    ASSERT_TRUE(MoveLinkOver(link, installation.Target));
    const DWORD exitCode = run.WaitForExit(60000);
    ExpectUnchanged({decoy});
    EXPECT_TRUE(exitCode == 0 || exitCode == 5) << exitCode;
    if (exitCode == 5) {
      EXPECT_TRUE(ReadBytes(aside) == installation.Old);
      ExpectLogLines(installation.Log, {"Stelvane.exe changed after the checks", "Exit code 5"});
      EXPECT_TRUE(ReplacedCrcs(installation.Log).empty());
    } else {
      EXPECT_EQ(ReplacedCrcs(installation.Log), std::vector<std::string>{swapped.CarriedCrc});
    }
    EXPECT_EQ(Entries(installation.Folder),
              std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}));
  }
}

// While a program outside flips Stelvane.exe between a file and a link to a file
// outside its folder as fast as it can, installs run one after another: whatever each
// ends with, the file outside never changes, and a CRC-32 is logged only of the carried
// Stelvane.exe, the file written.
TEST(Unattended, TargetFlippedWithALinkDuringInstallsIsNeverWrittenThrough) {
  if (const std::string missing = LinkKindMissing(NativeLinkKind()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const TSwappedInstallation swapped;
  const TInstallation& installation = swapped.Installation;
  const TDecoy& decoy = swapped.Decoy;
  const std::string fresh = installation.Folder + "fresh.tmp",
                    link = installation.Folder + "swap.lnk";
  std::atomic<bool> done{false};
  std::atomic<int> flips{0};
  std::thread flipper([&] {
    while (!done) {
      WriteAll(fresh, installation.Old);
      MoveFileExA(fresh.c_str(), installation.Target.c_str(), MOVEFILE_REPLACE_EXISTING);
      if (MakeSymbolicLink(NativeLinkKind(), decoy.Path, link).empty() &&
          MoveLinkOver(link, installation.Target)) {
        ++flips;
      }
    }
  });
  std::vector<DWORD> ends;
  for (int run = 0; run < 12; ++run)
    ends.push_back(RunServicePack(installation.Switches("/quiet")).ExitCode);
  done = true;
  flipper.join();
  EXPECT_GT(flips, 0);
  ExpectUnchanged({decoy});
  for (const std::string& crc : ReplacedCrcs(installation.Log)) {
    EXPECT_EQ(crc, swapped.CarriedCrc);
  }
  for (const DWORD end : ends) EXPECT_TRUE(end == 0 || end == 3 || end == 4 || end == 5) << end;
}

// A folder made through the long-path form, with its files, removed with them at the end
// of the scope (through the same form: the ANSI calls stop at 260 bytes).
class TLongFolder {
 public:
  // Below base, a chain of folders of letter whose path, with "\\?\" before it and
  // "Stelvane.exe" after it, has length characters.
  TLongFolder(const std::string& base, wchar_t letter, size_t length)
      : FPath(L"\\\\?\\" + FromCodePage(base)) {
    const size_t folderLength = length - std::wcslen(L"Stelvane.exe");
    while (FPath.size() < folderLength) {
      const size_t rest = folderLength - FPath.size();
      size_t part = std::min<size_t>(100, rest - 1);
      if (rest - part - 1 == 1) --part;  // a part of at least one letter must stay
      FPath += std::wstring(part, letter) + L"\\";
      CreateDirectoryW(FPath.c_str(), nullptr);
      FFolders.push_back(FPath);
    }
  }
  ~TLongFolder() {
    for (const std::wstring& file : FFiles) DeleteFileW(file.c_str());
    for (auto folder = FFolders.rbegin(); folder != FFolders.rend(); ++folder) {
      RemoveDirectoryW(folder->c_str());
    }
  }
  TLongFolder(const TLongFolder&) = delete;
  TLongFolder& operator=(const TLongFolder&) = delete;

  // Writes name in the folder; gives its path.
  std::wstring Write(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    const std::wstring path = FPath + name;
    const TOwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                  &written, nullptr));
    FFiles.push_back(path);
    return path;
  }

 private:
  std::wstring FPath;
  std::vector<std::wstring> FFolders, FFiles;
};

// The bytes of the file at a path of any length.
std::vector<uint8_t> ReadBytesW(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  const TOwnedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  uint8_t piece[65536];
  DWORD read = 0;
  while (file && ReadFile(file.get(), piece, sizeof piece, &read, nullptr) && read > 0) {
    bytes.insert(bytes.end(), piece, piece + read);
  }
  return bytes;
}

// The checks search the target's folder with calls that stop at 260 characters, "\\?\"
// forms included: a longer target, in any script, is refused before anything is opened,
// with 2 and a line that names the limit. Its files stay as they are.
TEST(Unattended, TargetPathLongerThanTheChecksTakeIsRefusedWithTheLimit) {
  TempFolder temp;
  const std::string log = temp / "install.log";
  const std::vector<uint8_t> old = ReadBytes(OldStelvaneFile());
  const struct {
    const char* script;
    wchar_t letter;
  } rows[] = {{"ASCII", L'd'}, {"Chinese", L'\u4E2D'}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    if (row.letter > 0x7F && !WhyNoUtf8().empty()) {
      std::cout << "[          ] without the Chinese path: " << WhyNoUtf8() << "\n";
      continue;
    }
    TLongFolder folder(temp.Subfolder(row.script), row.letter, 327);
    const std::wstring target = folder.Write(L"Stelvane.exe", old);
    folder.Write(L"Stelvane.chm", {'h', 'e', 'l', 'p'});
    ASSERT_EQ(target.size(), 327u);
    DeleteFileA(log.c_str());
    const TRun run = RunServicePack("/quiet /target=" + Quoted(ToCodePage(target).Text) +
                                    " /log=" + Quoted(log));
    EXPECT_EQ(run.ExitCode, 2u);
    EXPECT_FALSE(run.WindowSeen);
    ExpectLogLines(log, {"Target: ",
                         "The path of Stelvane.exe is longer than 259 characters, the longest "
                         "that the service pack can check: ",
                         "Exit code 2"});
    EXPECT_TRUE(ReadBytesW(target) == old);
  }
}

// Runs diskpart with the commands of script; gives its exit code, or -1 when it cannot
// be started.
int RunDiskpart(const TempFolder& temp, const std::string& script) {
  const std::string file = temp / "diskpart.txt";
  WriteAll(file, script);
  gui::TProgram diskpart("C:\\Windows\\System32\\diskpart.exe", "/s " + Quoted(file));
  if (!diskpart.Started()) return -1;
  return static_cast<int>(diskpart.WaitForExit(120000));
}

// On a volume mounted in a folder without a drive letter, where Windows names a file's
// final path only with the volume's GUID, a target installs: a virtual disk that diskpart
// makes, attaches and mounts (which needs an elevated prompt), detached at the end.
TEST(Unattended, TargetOnAVolumeMountedInAFolderInstalls) {
  if (UnderWine()) GTEST_SKIP() << "Wine has neither virtual disks nor volumes mounted in folders";
  TempFolder temp;
  const std::string disk = temp / "volume.vhd", mountPoint = temp.Subfolder("mounted");
  const std::string select = "select vdisk file=" + Quoted(disk) + "\r\n";
  if (RunDiskpart(temp, "create vdisk file=" + Quoted(disk) + " maximum=16 type=expandable\r\n" +
                            select + "attach vdisk\r\ncreate partition primary\r\n" +
                            "format fs=ntfs quick\r\nassign mount=" + Quoted(mountPoint) +
                            "\r\n") != 0) {
    RunDiskpart(temp, select + "detach vdisk\r\n");
    GTEST_SKIP() << "diskpart could not make and mount a virtual disk here (it needs an "
                    "elevated prompt, and a machine that allows virtual disks)";
  }
  struct TDetached {
    const TempFolder& Temp;
    std::string Select;
    ~TDetached() { RunDiskpart(Temp, Select + "detach vdisk\r\n"); }
  } detached{temp, select};
  TInstallation installation("Stelvane", mountPoint);
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  EXPECT_EQ(Entries(installation.Folder),
            std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}));
}

// An install killed at any step leaves Stelvane.exe whole, the old one or the new one,
// and the next install removes what it left beside it.
TEST(Unattended, KilledInstallsLeaveTheTargetWholeAndTheNextOneCleansUp) {
  TInstallation installation;
  for (const char* step : {"Target: ", "Help file check: ", "Replacing ", "Replacing "}) {
    SCOPED_TRACE(step);
    WriteAll(installation.Target, installation.Old);
    DeleteFileA(installation.Log.c_str());
    {
      gui::TProgram run(ServicePackFile(), installation.Switches("/quiet"));
      ASSERT_TRUE(run.Started());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (ReadAll(installation.Log).find(step) == std::string::npos &&
             run.WaitForExit(1) == STILL_ACTIVE && std::chrono::steady_clock::now() < deadline) {
      }
    }  // killed here unless it has ended
    const std::vector<uint8_t> target = ReadBytes(installation.Target);
    EXPECT_TRUE(target == installation.Old || target == installation.New);
  }
  WriteAll(installation.Target, installation.Old);
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  EXPECT_EQ(Entries(installation.Folder),
            std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}));
}

// Every form of path that Windows resolves names the target, the literal "\\?\" forms
// included: a dry run and an install agree on it, and the install replaces it.
TEST(Unattended, TargetsOfTheLiteralPathFormsInstall) {
  TInstallation local;
  TUncFolder share;
  std::vector<std::pair<std::string, std::string>> targets = {
      {local.Target, "\\\\?\\" + local.Target}};
  if (share.Missing().empty()) {
    CreateDirectoryA((share.Local() + "\\Stelvane").c_str(), nullptr);
    const std::string shared = share.Local() + "\\Stelvane\\Stelvane.exe";
    WriteAll(shared, local.Old);
    WriteAll(share.Local() + "\\Stelvane\\Stelvane.chm", std::string("help"));
    targets.push_back(
        {shared, "\\\\?\\UNC\\" + share.Unc().substr(2) + "\\Stelvane\\Stelvane.exe"});
  } else {
    std::cout << "[          ] without a UNC path: " << share.Missing() << "\n";
  }
  for (const auto& [file, form] : targets) {
    SCOPED_TRACE(form);
    const std::string switches = " /target=" + Quoted(form) + " /log=" + Quoted(local.Log);
    EXPECT_EQ(RunServicePack("/check" + switches).ExitCode, 1u);
    EXPECT_EQ(RunServicePack("/quiet" + switches).ExitCode, 0u);
    EXPECT_TRUE(ReadBytes(file) == local.New);
    ExpectLogLines(local.Log, {"Target: " + form, "Every check passed", "Exit code 1",
                               "Target: " + form, "Replaced: CRC-32", "Exit code 0"});
    DeleteFileA(local.Log.c_str());
  }
}

// A log that may not be the log ends every run with 2 before anything is written: an
// unattended one without a box, the window with its box, which it shows before the user
// picks a target (the name alone decides). Which logs are refused is the log's own test
// (install_test), the same whatever the mode.
TEST(Unattended, LogIsNeverAFileOfTheInstallation) {
  TInstallation installation;
  const std::string help = installation.Folder + "Stelvane.chm";
  const std::string helpBytes = ReadAll(help);
  const TRun run =
      RunServicePack("/quiet /target=" + Quoted(installation.Target) + " /log=" + Quoted(help));
  EXPECT_EQ(run.ExitCode, 2u);
  EXPECT_FALSE(run.WindowSeen);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  EXPECT_EQ(ReadAll(help), helpBytes);

  gui::TProgram window(ServicePackFile(), "/log=" + Quoted(installation.Temp / "notes.chm"));
  ASSERT_TRUE(window.Started());
  const HWND box = gui::WaitForMessageBox(kTitle, window.Id());
  ASSERT_TRUE(box);
  EXPECT_EQ(gui::MessageBoxText(box),
            "The log " + installation.Temp / "notes.chm" +
                " cannot be the log: a log is never named like a program or a help file (.exe, "
                ".chm)");
  gui::PressButton(box, IDOK);
  EXPECT_EQ(window.WaitForExit(), 2u);
  EXPECT_FALSE(IsFile(installation.Temp / "notes.chm"));
}

TEST(Unattended, TargetHeldForGoodFailsAndStaysAsItWas) {
  TInstallation installation;
  HeldFile scanner(installation.Target, FILE_SHARE_READ | FILE_SHARE_WRITE);
  const auto start = std::chrono::steady_clock::now();
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scanner.Close();
  EXPECT_EQ(run.ExitCode, 5u);
  EXPECT_FALSE(run.WindowSeen);
  std::cout << "[          ] ended after " << seconds << " s\n";
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  EXPECT_EQ(Entries(installation.Folder),
            std::vector<std::string>({"Stelvane.chm", "Stelvane.exe"}));
  ExpectLogLines(installation.Log, {"Replacing ", "Stelvane.exe is in use: waiting up to 3 seconds",
                                    "The replacement failed: ", "Exit code 5"});
}

// A copy of the updater whose form resource fails its check, and one whose form is sound
// but carries no Stelvane.exe, end alike in every mode: 6, and the damaged box in the
// window, where unattended runs show none.
TEST(Unattended, DamagedUpdaterSaysSoWithItsCode) {
  TInstallation installation;
  const std::vector<uint8_t> program = ReadBytes(ServicePackFile());
  const TPeImage image(program.data(), program.size(), TPeLayout::File);
  const std::optional<TPeResource> form = FindPeResource(image, kPeRcData, "TFORMSERVICEPACK");
  ASSERT_TRUE(form);
  const size_t formAt = static_cast<size_t>(form->Bytes - program.data());

  std::vector<uint8_t> flipped = program;
  flipped[formAt + form->Size / 2] ^= 1;
  // The form without FileSto's stored data, with its check value made anew, in the same
  // place of the file, the resource's size in its data entry made smaller.
  std::vector<uint8_t> empty = program;
  std::vector<uint8_t> bytes(form->Bytes, form->Bytes + form->Size - kFormCheckValueSize);
  const std::string storedData = "\x0AStoredData";
  const auto property =
      std::search(bytes.begin(), bytes.end(), storedData.begin(), storedData.end());
  ASSERT_NE(property, bytes.end());
  ASSERT_EQ(property[storedData.size()], vaBinary);
  const size_t length = GetLE32(&property[storedData.size() + 1]);
  bytes.erase(property, property + storedData.size() + 5 + length);
  const std::vector<uint8_t> resource = WithFormCheckValue(bytes.data(), bytes.size());
  std::copy(resource.begin(), resource.end(), empty.begin() + formAt);
  PutLE32(&empty[static_cast<size_t>(form->Entry - program.data()) + 4],
          static_cast<uint32_t>(resource.size()));

  const struct {
    const char* what;
    const std::vector<uint8_t>& program;
    const char* logLine;
  } copies[] = {
      {"a form that fails its check", flipped,
       "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again (the check value "
       "does not match)"},
      {"a form that carries no Stelvane.exe", empty,
       "The service pack is damaged: obtain Stelvane 4.0 Service Pack 3 again (it carries no "
       "Stelvane.exe)"},
  };
  const std::string damaged = installation.Temp / "ServicePack.exe";
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.what);
    WriteAll(damaged, copy.program);
    for (const char* mode : {"/quiet", "/check"}) {
      SCOPED_TRACE(mode);
      DeleteFileA(installation.Log.c_str());
      const TRun run = RunServicePack(installation.Switches(mode), damaged);
      EXPECT_EQ(run.ExitCode, 6u);
      EXPECT_FALSE(run.WindowSeen);
      EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
      ExpectLogLines(installation.Log, {copy.logLine, "Exit code 6"});
    }
    DeleteFileA(installation.Log.c_str());
    gui::TProgram window(damaged, "/log=" + Quoted(installation.Log));
    ASSERT_TRUE(window.Started());
    const HWND box = gui::WaitForMessageBox(kTitle, window.Id());
    ASSERT_TRUE(box);
    EXPECT_EQ(gui::MessageBoxText(box),
              "This service pack is damaged and cannot install anything.\rPlease obtain "
              "Stelvane 4.0 Service Pack 3 again.");
    gui::PressButton(box, IDOK);
    EXPECT_EQ(window.WaitForExit(), 6u);
    ExpectLogLines(installation.Log, {copy.logLine, "Exit code 6"});
  }
}

// The usage in a box, and an error of the command line in a box, unless /quiet (whose
// errors the table above runs).
TEST(Unattended, UsageAndErrorsOfTheCommandLineAreShownInABoxWithoutQuiet) {
  const struct {
    const char* arguments;
    const char* text;  // how the box begins
    DWORD exitCode;
  } cases[] = {
      {"/?", "ServicePack.exe [/log=FILE]\r", 0},
      {"/HELP", "ServicePack.exe [/log=FILE]\r", 0},
      {"/install", "The command line is not understood: /install: not a switch", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    gui::TProgram program(ServicePackFile(), c.arguments);
    ASSERT_TRUE(program.Started());
    HWND box = gui::WaitForMessageBox(kTitle, program.Id());
    ASSERT_TRUE(box);
    const std::string text = gui::MessageBoxText(box);
    EXPECT_EQ(text.compare(0, strlen(c.text), c.text), 0) << text;
    EXPECT_NE(text.find("1618 another copy is installing"), std::string::npos) << text;
    gui::PressButton(box, IDOK);
    EXPECT_EQ(program.WaitForExit(), c.exitCode);
  }
}

// With only /log, the window runs as ever and the log has its start and its end.
TEST(Unattended, WindowWithALog) {
  TInstallation installation;
  gui::TProgram program(ServicePackFile(), "/log=" + Quoted(installation.Log));
  ASSERT_TRUE(program.Started());
  HWND window = gui::WaitForWindow("Stelvane 4.0 Service Pack 3", nullptr, program.Id());
  ASSERT_TRUE(window);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
  ExpectLogLines(installation.Log, {"ServicePack.exe 4.0.3.0, command line: ", "Exit code 0"});
}

// Every name of the installed Stelvane.exe names it: relative to the current folder, on
// the current folder of drive C:, with forward slashes, with a trailing dot or blank, or
// with a short 8.3 folder name. The checks and the log take its full long path.
TEST(Unattended, EveryNameOfTheTargetIsResolvedToItsFullPath) {
  TInstallation installation("Stelvane Program Folder");
  char shortFolder[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(installation.Folder.c_str(), shortFolder, MAX_PATH), 0u);
  ASSERT_EQ(installation.Folder.compare(0, 2, "C:"), 0) << "the test's folder is on drive C:";
  std::string forward = installation.Target;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  const struct {
    std::string name;
    std::string folder;  // the current folder
  } cases[] = {
      {"Stelvane.exe", installation.Folder},
      {"C:Stelvane.exe", installation.Folder},
      {"..\\Stelvane Program Folder\\STELVANE.EXE", installation.Temp.Subfolder("Other")},
      {forward, ""},
      {installation.Target + ".", ""},
      {installation.Target + " ", ""},
      {std::string(shortFolder) + "Stelvane.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(installation.Log.c_str());
    const TRun run =
        RunServicePack("/check /target=" + Quoted(c.name) + " /log=" + Quoted(installation.Log),
                       ServicePackFile(), {c.folder, "", ""});
    EXPECT_EQ(run.ExitCode, 1u);
    ExpectLogLines(installation.Log,
                   {"Target: " + installation.Target, "Every check passed", "Exit code 1"});
  }
}

// A log beside the target that the search for help files finds (by its short name, as
// the search on Windows and Wine matches "*.chm") is not the installation's help file.
TEST(Unattended, LogBesideTheTargetIsNoHelpFile) {
  TInstallation installation;
  ASSERT_TRUE(DeleteFileA((installation.Folder + "Stelvane.chm").c_str()));
  const std::string log = installation.Folder + "install.chmlog";
  const TRun run =
      RunServicePack("/quiet /target=" + Quoted(installation.Target) + " /log=" + Quoted(log));
  EXPECT_EQ(run.ExitCode, 4u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  ASSERT_EQ(HelpFilesBeside(installation.Target), std::vector<std::string>{"install.chmlog"});
  ExpectLogLines(log,
                 {"Help files: none", "Help file check: failed",
                  "Refused with error code " + std::to_string(ErrorCodeBase() + 1), "Exit code 4"});
}

// A window station that nobody can see, as a service or a start-up script run as SYSTEM
// has one, with a desktop on it.
class THiddenDesktop {
 public:
  THiddenDesktop() {
    // The station of the test's own process is put back as soon as the desktop is made.
    const HWINSTA own = GetProcessWindowStation();
    FStation = CreateWindowStationA(kStation, 0, WINSTA_ALL_ACCESS, nullptr);
    if (!FStation) return;
    SetProcessWindowStation(FStation);
    FDesktop = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
  }
  ~THiddenDesktop() {
    if (FDesktop) CloseDesktop(FDesktop);
    if (FStation) CloseWindowStation(FStation);
  }
  THiddenDesktop(const THiddenDesktop&) = delete;
  THiddenDesktop& operator=(const THiddenDesktop&) = delete;

  bool Made() const { return FDesktop != nullptr; }
  bool Visible() const {
    USEROBJECTFLAGS flags = {};
    return GetUserObjectInformationA(FStation, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE);
  }
  std::string Name() const { return std::string(kStation) + "\\Default"; }

 private:
  static constexpr const char* kStation = "StelvaneHiddenStation";
  HWINSTA FStation = nullptr;
  HDESK FDesktop = nullptr;
};

const char* const kNobodyCanSee =
    "Nobody can see a window here (a service or session 0): run ServicePack.exe with /quiet or "
    "/check";

// Where nobody can see, nothing waits for a person: what would show the window or a box
// ends with 2 and says why in the log, and /quiet and /check work as ever.
TEST(Unattended, WhereNobodyCanSeeNothingWaits) {
  const THiddenDesktop hidden;
  ASSERT_TRUE(hidden.Made());
  ASSERT_FALSE(hidden.Visible());
  TInstallation installation;
  const std::string target = " /target=" + Quoted(installation.Target);
  const std::string log = " /log=" + Quoted(installation.Log);
  const struct {
    std::string arguments;
    DWORD exitCode;
    std::string logLine;
  } cases[] = {
      {log, 2, kNobodyCanSee},
      {"/?", 2, ""},
      {"/help" + log, 2, "The command line is not understood: /help: stands alone"},
      // Typing errors that make the run a window's: a doubled dash, an en dash (UTF-8, as
      // this test and ServicePack.exe take text), a misspelt switch, and a quoted folder
      // whose last backslash swallows the rest of the line.
      {"--quiet" + target + log, 2, "The command line is not understood: --quiet"},
      {"\xE2\x80\x93quiet" + target + log, 2,
       "The command line is not understood: \xE2\x80\x93quiet"},
      {"/quite" + target + log, 2, "The command line is not understood: /quite"},
      {log + " /target=\"" + installation.Folder + "\" /quiet", 2,
       "The command line is not understood: /target: needs /quiet or /check"},
      {"/check" + target + log, 1, "Every check passed"},
      {"/quiet" + target + log, 0, "Replaced: CRC-32 of the file on disk "},
      {"/check" + target + log, 0, "The target holds the carried Stelvane.exe already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    DeleteFileA(installation.Log.c_str());
    const TRun run = RunServicePack(c.arguments, ServicePackFile(), {"", hidden.Name(), ""});
    EXPECT_EQ(run.ExitCode, c.exitCode);
    if (!c.logLine.empty()) {
      ExpectLogLines(installation.Log, {c.logLine, "Exit code " + std::to_string(c.exitCode)});
    }
  }
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
}

// Without any display, as on a server without a desktop session, the unattended runs
// work: they make no window. The suite runs this case once more with DISPLAY unset;
// where there is a display it is skipped.
TEST(NoDisplay, UnattendedRunsWork) {
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) != 0) GTEST_SKIP() << "DISPLAY is set";
  TInstallation installation;
  EXPECT_EQ(RunServicePack(installation.Switches("/check")).ExitCode, 1u);
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  ExpectLogLines(installation.Log, {"Every check passed", "Exit code 1",
                                    "Replaced: CRC-32 of the file on disk ", "Exit code 0"});
}

// The window holds the install lock only around its work: while its open dialog waits
// for the user, an unattended install of another target runs to its end.
TEST(Unattended, OpenDialogOfTheWindowHoldsNoLock) {
  gui::TProgram window(ServicePackFile());
  ASSERT_TRUE(window.Started());
  const HWND form = gui::WaitForWindow("Stelvane 4.0 Service Pack 3", nullptr, window.Id());
  ASSERT_TRUE(form);
  const HWND install = FindWindowExA(form, nullptr, nullptr, "Install");
  ASSERT_TRUE(install);
  PostMessageA(install, BM_CLICK, 0, 0);
  const HWND dialog =
      gui::WaitForWindow("Please open the file: Stelvane.exe", nullptr, window.Id());
  ASSERT_TRUE(dialog);

  TInstallation installation;
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);

  gui::PressButton(dialog, IDCANCEL);
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(window.WaitForExit(), 0u);
}

// Folders named in Cyrillic, Greek and Chinese letters, which the Wine session's code
// page, 1252, cannot hold: ServicePack.exe takes its command line in UTF-8 (its
// manifest's code page, and this test's), finds the help file, installs each target and
// logs it in UTF-8, to a log named in the same letters.
const char* const kFoldersInOtherScripts[] = {
    "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBB\xD0\xB2\xD0\xB5\xD0\xB9\xD0\xBD",  // Cyrillic
    "\xCE\xA3\xCF\x84\xCE\xB5\xCE\xBB\xCE\xB2\xCE\xAD\xCE\xB9\xCE\xBD",  // Greek
    "\xE6\x96\xAF\xE7\x89\xB9\xE5\xB0\x94\xE9\x9F\xA6\xE6\x81\xA9",      // Chinese
};

TEST(Unattended, TargetsInFoldersOfAnyScriptAreInstalledAndLoggedInUtf8) {
  if (const std::string why = WhyNoUtf8(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  for (const std::string folder : kFoldersInOtherScripts) {
    SCOPED_TRACE(folder);
    TInstallation installation(folder);
    // The help file and the log named in the same letters.
    ASSERT_TRUE(MoveFileA((installation.Folder + "Stelvane.chm").c_str(),
                          (installation.Folder + folder + ".chm").c_str()));
    installation.Log = installation.Temp / (folder + ".log");
    const TRun run = RunServicePack(installation.Switches("/quiet"));
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
    ExpectLogLines(
        installation.Log,
        {"ServicePack.exe 4.0.3.0, command line: " + Quoted(ServicePackFile()) +
             " /quiet /target=" + Quoted(installation.Target) + " /log=" + Quoted(installation.Log),
         "Target: " + installation.Target, "Help files: " + folder + ".chm",
         "Replacing " + installation.Target + " with the carried Stelvane.exe", "Exit code 0"});
  }
}

// A path of fewer than 260 characters may take more than 260 bytes in UTF-8, where a
// Cyrillic letter takes two: the program sizes its buffers by what each call reports.
TEST(Unattended, TargetWhosePathTakesMoreThan260BytesInUtf8IsInstalled) {
  if (UnderWine()) GTEST_SKIP() << "Wine cuts the path of an ANSI call short at 260 bytes";
  if (const std::string why = WhyNoUtf8(); !why.empty()) GTEST_SKIP() << why;
  std::string folder;
  for (int i = 0; i < 15; ++i) folder += kFoldersInOtherScripts[0];  // 120 letters, 240 bytes
  TInstallation installation(folder);
  ASSERT_GT(installation.Target.size(), 260u);
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  ExpectLogLines(installation.Log, {"Target: " + installation.Target, "Exit code 0"});
}

// Where the code page is not UTF-8 (Windows 7, 8.1, and 10 before 1903: here a build of
// ServicePack.exe whose manifest leaves the code page out, in the Wine session's 1252), a
// path that the code page cannot hold is refused with its own message and exit code 2,
// and nothing is written: neither what the command line names, nor the file that
// Windows' best fit would make of it (a fullwidth S an S, a fullwidth quotation mark a
// quote that splits the argument and names Stelvane.exe in the folder "inst"). A path
// that the code page holds installs as ever.
TEST(Unattended, WithoutUtf8APathThatTheCodePageCannotHoldChangesNothing) {
  if (const std::string why = WhyNoCodePage1252(); !why.empty()) GTEST_SKIP() << why;
  TInstallation installation("inst");
  TInstallation other(kFoldersInOtherScripts[0]);
  const std::string log = " /log=" + Quoted(installation.Log);
  const std::string fullwidthS = installation.Folder + "\xEF\xBC\xB3telvane.exe";
  const std::string fullwidthQuote = installation.Temp.path() + "\\inst\xEF\xBC\x82\\Stelvane.exe";
  const struct {
    const char* what;
    std::string arguments;
    std::string loggedPath;  // with '?' for what the code page lost; none: no log
  } cases[] = {
      {"Cyrillic", "/quiet /target=" + Quoted(other.Target) + log,
       "/target=" + other.Temp.path() + "\\????????\\Stelvane.exe"},
      {"a dry run", "/check /target=" + Quoted(other.Target) + log,
       "/target=" + other.Temp.path() + "\\????????\\Stelvane.exe"},
      {"a fullwidth S", "/quiet /target=" + Quoted(fullwidthS) + log,
       "/target=" + installation.Folder + "?telvane.exe"},
      {"a fullwidth quotation mark", "/quiet \"/target=" + fullwidthQuote + "\"" + log,
       "/target=" + installation.Temp.path() + "\\inst?\\Stelvane.exe"},
      {"the log's path",
       "/quiet /target=" + Quoted(installation.Target) +
           " /log=" + Quoted(other.Folder + "install.log"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(installation.Log.c_str());
    const TRun run = RunServicePack(c.arguments, LegacyCodePageServicePackFile());
    EXPECT_EQ(run.ExitCode, 2u);
    EXPECT_FALSE(run.WindowSeen);
    EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
    EXPECT_TRUE(ReadBytes(other.Target) == installation.Old);
    if (c.loggedPath.empty()) {
      EXPECT_FALSE(IsFile(installation.Log));
      EXPECT_FALSE(IsFile(other.Folder + "install.log"));
    } else {
      ExpectLogLines(installation.Log,
                     {"The folder's name holds characters that this Windows cannot pass to the "
                      "service pack: " +
                          c.loggedPath +
                          ". Install the service pack on Windows 10 version 1903 or later, or "
                          "rename the folder.",
                      "Exit code 2"});
    }
  }
  // With UTF-8, a fullwidth S is no S either: the name check refuses it.
  EXPECT_EQ(RunServicePack("/quiet /target=" + Quoted(fullwidthS) + log).ExitCode, 4u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  // A letter that code page 1252 holds passes.
  TInstallation cafe("Caf\xC3\xA9");
  EXPECT_EQ(RunServicePack(cafe.Switches("/quiet"), LegacyCodePageServicePackFile()).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(cafe.Target) == cafe.New);
}

// The same in the window: the open dialog's answer in a folder that the code page cannot
// hold gets an error box that says so, and the target stays as it was.
TEST(Unattended, WithoutUtf8TheWindowRefusesAFileThatTheCodePageCannotHold) {
  if (const std::string why = WhyNoCodePage1252(); !why.empty()) GTEST_SKIP() << why;
  TInstallation other(kFoldersInOtherScripts[0]);
  gui::TProgram window(LegacyCodePageServicePackFile());
  ASSERT_TRUE(window.Started());
  const HWND form = PressInstallAndChoose(window, other.Target);
  ASSERT_TRUE(form);
  const HWND box = gui::WaitForMessageBox("Error", window.Id());
  ASSERT_TRUE(box);
  EXPECT_EQ(gui::MessageBoxText(box),
            "The folder's name holds characters that this Windows cannot pass to the service "
            "pack:\r" +
                other.Temp.path() +
                "\\????????\\Stelvane.exe\rInstall the service pack on Windows 10 version 1903 "
                "or later, or rename the folder.");
  gui::PressButton(box, IDOK);
  EXPECT_TRUE(ReadBytes(other.Target) == other.Old);
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(window.WaitForExit(), 0u);
}

// What escapes every handler ends the program at once with 7, the code of a service pack
// that could not do its work, and shows nothing.
TEST(Unattended, AbnormalEndGivesItsOwnCodeAndNoBox) {
  for (const char* how : {"terminate", "abort"}) {
    SCOPED_TRACE(how);
    const TRun run = RunServicePack(how, KitFile("abnormal_end_probe.exe"));
    EXPECT_EQ(run.ExitCode, 7u);
    EXPECT_FALSE(run.WindowSeen);
  }
  EXPECT_EQ(RunServicePack("", KitFile("abnormal_end_probe.exe")).ExitCode, 0u);
}

// An environment variable set for the programs that the test starts while the scope lasts.
class TEnvironmentScope {
 public:
  TEnvironmentScope(const char* name, const char* value) : FName(name) {
    SetEnvironmentVariableA(name, value);
  }
  ~TEnvironmentScope() { SetEnvironmentVariableA(FName, nullptr); }
  TEnvironmentScope(const TEnvironmentScope&) = delete;
  TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

 private:
  const char* FName;
};

// Whether each character of text is a lower-case hexadecimal digit.
bool IsHex(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A crash of the test build of ServicePack.exe that crashes on purpose where
// CRASH_ON_PURPOSE says, and how (CRASH_WITH).
struct TCrash {
  const char* what;
  const char* crashAt;
  const char* crashWith;  // "raise": an exception that the system raises; else a fault
  const char* code;
  bool window;   // the window and its log; else /quiet
  bool install;  // the window's Install pressed and the target chosen
};

// The run ends at once with 7 and the log's line of the exception, and no box waits for
// a click (Windows' error reporting, Wine's crash dialog, which would keep it from
// ending): the target stays as it was.
void ExpectCrashEndsWithSeven(const TCrash& c) {
  SCOPED_TRACE(c.what);
  TInstallation installation;
  const TEnvironmentScope crash("CRASH_ON_PURPOSE", c.crashAt);
  const TEnvironmentScope crashWith("CRASH_WITH", c.crashWith);
  DWORD exitCode = STILL_ACTIVE;
  if (!c.window) {
    const TRun run = RunServicePack(installation.Switches("/quiet"), CrashingServicePackFile());
    EXPECT_FALSE(run.WindowSeen);
    exitCode = run.ExitCode;
  } else {
    gui::TProgram window(CrashingServicePackFile(), "/log=" + Quoted(installation.Log));
    ASSERT_TRUE(window.Started());
    if (c.install) {
      ASSERT_TRUE(PressInstallAndChoose(window, installation.Target));
    }
    exitCode = window.WaitForExit(60000);
  }
  EXPECT_EQ(exitCode, 7u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  const std::vector<std::string> lines = LogLines(installation.Log);
  ASSERT_GE(lines.size(), 2u) << Joined(lines);
  EXPECT_EQ(lines.back(), "Exit code 7");
  const std::string crashed =
      "The service pack could not do its work: exception " + std::string(c.code) + " at ";
  const std::string& line = lines[lines.size() - 2];
  ASSERT_EQ(line.compare(0, crashed.size(), crashed), 0) << Joined(lines);
  const std::string address = line.substr(crashed.size());
  EXPECT_EQ(address.size(), 2 * sizeof(void*)) << line;
  EXPECT_TRUE(IsHex(address)) << line;
}

// A crash after start-up: an access violation in the program's own code unattended and in
// the window's install, each before the rename, and in a window procedure, at the
// window's first WM_PAINT; an exception that the system raises and nothing handles.
TEST(Unattended, CrashEndsWithItsOwnCodeAndLogLineAndNoBox) {
  const TCrash crashes[] = {
      {"unattended, before the rename", "Replacing ", "", "c0000005", false, false},
      {"unattended, raised", "Replacing ", "raise", "e0000001", false, false},
      {"in the window's install, before the rename", "Replacing ", "", "c0000005", true, true},
      {"in the window's WM_PAINT", "paint", "", "c0000005", true, false},
  };
  for (const TCrash& crash : crashes) ExpectCrashEndsWithSeven(crash);
}

// An exception that the system raises inside a window procedure that it called back, for
// WM_PAINT: 64-bit Windows raises it on (SetProcessUserModeExceptionPolicy), and nothing
// handles it.
TEST(Unattended, ExceptionRaisedInsideWmPaintEndsWithSeven) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine swallows an exception that the system raises inside a window "
                    "procedure that it called back, and has no policy to raise it on";
  }
  ExpectCrashEndsWithSeven(
      {"in the window's WM_PAINT, raised", "paint", "raise", "e0000001", true, false});
}

// The install lock's name held by another account whose access list shuts this one out:
// the install ends with 7 and says why in its log, and changes nothing. Once the name is
// free again, it installs.
TEST(Unattended, LockWhoseAccessListShutsThisAccountOutEndsWithSeven) {
  TInstallation installation;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:(A;;GA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE other = CreateMutexA(&attributes, FALSE, kInstallMutexName);
  LocalFree(descriptor);
  ASSERT_TRUE(other);
  const TRun run = RunServicePack(installation.Switches("/quiet"));
  EXPECT_EQ(run.ExitCode, 7u);
  EXPECT_FALSE(run.WindowSeen);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  ExpectLogLines(installation.Log,
                 {"Another account holds the install lock of the Service Pack, and its access "
                  "list shuts this one out: " +
                      SystemText(ERROR_ACCESS_DENIED) +
                      " Nothing was done; restart Windows, then install again",
                  "Exit code 7"});
  CloseHandle(other);
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
}

// A run that ends while it holds the lock, ended from outside or crashed (here before the
// rename), abandons it; a script that waits on the lock keeps the mutex alive. The next
// run takes the abandoned lock and installs.
TEST(Unattended, LockAbandonedByARunThatEndedHoldingItIsTaken) {
  TInstallation installation;
  // The script's handle, from before the run: the mutex as an earlier run made it.
  const HANDLE waitingScript = kSystemInstallMutexCalls.Create(kInstallMutexName);
  ASSERT_TRUE(waitingScript) << GetLastError();
  {
    const TEnvironmentScope crash("CRASH_ON_PURPOSE", "Replacing ");
    EXPECT_EQ(RunServicePack(installation.Switches("/quiet"), CrashingServicePackFile()).ExitCode,
              7u);
  }
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.Old);
  EXPECT_EQ(RunServicePack(installation.Switches("/quiet")).ExitCode, 0u);
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
  CloseHandle(waitingScript);
}

// ---------------------------------------------------------------------------------
// What only Windows shows of ServicePack.exe as a process: Wine forgives or lacks it.

// Enables a privilege that the test's account holds (an elevated administrator holds
// those asked for here); false when it holds none.
bool EnablePrivilege(const char* name) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) {
    return false;
  }
  const TOwnedHandle token(opened);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid) &&
         AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

// Ends every process of the program at path, whatever its account.
void EndProcessesOf(const std::string& path) {
  EnablePrivilege(SE_DEBUG_NAME);
  const TOwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    const TOwnedHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                           FALSE, entry.th32ProcessID));
    char image[MAX_PATH * 4];
    DWORD size = sizeof image;
    if (process && QueryFullProcessImageNameA(process.get(), 0, image, &size) &&
        lstrcmpiA(image, path.c_str()) == 0) {
      TerminateProcess(process.get(), 99);
    }
  }
}

// Runs a program of the system with these arguments until it ends, its output appended
// to notes; its exit code, or STILL_ACTIVE.
DWORD RunSystemProgram(const std::string& commandLine, const std::string& outputFile,
                       std::string& notes) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  TOwnedHandle output(CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = output.get();
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  DWORD code = STILL_ACTIVE;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &process)) {
    const TOwnedHandle processHandle(process.hProcess), thread(process.hThread);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    }
  } else {
    notes += commandLine + ": did not start: " + SystemText(GetLastError()) + "\n";
  }
  output.reset();
  notes += commandLine + " (exit code " + std::to_string(code) + "):\n" + ReadAll(outputFile);
  return code;
}

// The lines, each ended by CR LF.
std::string CrLfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The text in UTF-16, as the Task Scheduler reads a task's definition.
void WriteUtf16(const std::string& path, const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  wide.insert(wide.begin(), L'\xFEFF');
  WriteAll(path, wide.data(), wide.size() * sizeof(wchar_t));
}

// ServicePack.exe (a copy in folder, with the trailing backslash) run by the Task
// Scheduler as SYSTEM, in session 0, as a start-up script or a deployment agent runs it:
// a task of its own, defined in XML (the account, the program, and that it starts on
// batteries too), started at once and removed again. The task runs a script that starts
// ServicePack.exe, waits for it and writes its exit code and the account's SID into
// result.txt: that file, the log and the target tell what happened, never schtasks' own
// exit code. The folder's path is in ASCII, since cmd reads the script in the OEM code
// page.
class TSessionZeroRun {
 public:
  TSessionZeroRun(const std::string& folder, const std::string& arguments) : FFolder(folder) {
    static int counter = 0;
    FName = "StelvaneServicePackTest." + std::to_string(GetCurrentProcessId()) + "." +
            std::to_string(++counter);
    DeleteFileA((folder + "result.txt").c_str());
    const auto in = [&folder](const char* name) { return "\"" + folder + name + "\""; };
    WriteAll(folder + "run.cmd",
             CrLfText({
                 "@echo off",
                 "start \"\" /wait " + in("ServicePack.exe") + " " + arguments,
                 ">" + in("result.tmp") + " echo %ERRORLEVEL%",
                 "whoami /user /fo csv /nh >>" + in("result.tmp"),
                 "move /y " + in("result.tmp") + " " + in("result.txt") + " >nul",
             }));
    char system[MAX_PATH];
    const std::string cmd =
        std::string(system, GetSystemDirectoryA(system, MAX_PATH)) + "\\cmd.exe";
    WriteUtf16(
        folder + "task.xml",
        CrLfText({
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
            "<Task version=\"1.2\" "
            "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
            "  <Principals><Principal id=\"System\"><UserId>S-1-5-18</UserId>"
            "<RunLevel>HighestAvailable</RunLevel></Principal></Principals>",
            "  <Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
            "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
            "<AllowStartOnDemand>true</AllowStartOnDemand>"
            "<ExecutionTimeLimit>PT10M</ExecutionTimeLimit></Settings>",
            "  <Actions Context=\"System\"><Exec><Command>" + cmd + "</Command><Arguments>/d /c " +
                in("run.cmd") + "</Arguments></Exec></Actions>",
            "</Task>",
        }));
    RunSystemProgram("schtasks.exe /create /tn " + FName + " /xml \"" + folder + "task.xml\" /f",
                     folder + "schtasks.txt", FNotes);
    RunSystemProgram("schtasks.exe /run /tn " + FName, folder + "schtasks.txt", FNotes);
  }
  ~TSessionZeroRun() {
    if (!FEnded) {
      RunSystemProgram("schtasks.exe /end /tn " + FName, FFolder + "schtasks.txt", FNotes);
      EndProcessesOf(FFolder + "ServicePack.exe");
    }
    RunSystemProgram("schtasks.exe /delete /tn " + FName + " /f", FFolder + "schtasks.txt", FNotes);
  }
  TSessionZeroRun(const TSessionZeroRun&) = delete;
  TSessionZeroRun& operator=(const TSessionZeroRun&) = delete;

  // Waits for the script's result until the bound; false when none came by then.
  bool WaitForResult(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!IsFile(FFolder + "result.txt")) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Sleep(50);
    }
    FEnded = true;
    const std::vector<std::string> lines = CrLfLines(ReadAll(FFolder + "result.txt"));
    if (lines.size() == 2) {
      FExitCode = static_cast<DWORD>(std::stoul("0" + lines[0].substr(0, lines[0].find(' '))));
      const size_t sid = lines[1].rfind(",\"");
      FAccount = sid == std::string::npos ? lines[1] : lines[1].substr(sid + 2);
      if (!FAccount.empty() && FAccount.back() == '"') FAccount.pop_back();
    }
    return true;
  }
  DWORD ExitCode() const { return FExitCode; }
  const std::string& Account() const { return FAccount; }  // the SID
  // What schtasks said, for a failure's message.
  const std::string& Notes() const { return FNotes; }

 private:
  std::string FFolder, FName, FNotes, FAccount;
  DWORD FExitCode = STILL_ACTIVE;
  bool FEnded = false;
};

// In session 0, as SYSTEM, nothing waits for a person: ServicePack.exe without switches,
// with /? (quoted, so that cmd's start takes it for the program's), with a log alone and
// with a misspelt switch ends with 2 within the bound, and the log says why; /quiet
// installs.
TEST(Unattended, InSessionZeroAsSystemNothingWaitsAndQuietInstalls) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's Task Scheduler starts no program: schtasks /run answers 0 and runs "
                    "nothing";
  }
  char windows[MAX_PATH];
  const std::string systemTemp =
      std::string(windows, GetWindowsDirectoryA(windows, MAX_PATH)) + "\\Temp\\";
  TInstallation installation("Stelvane", systemTemp);
  const std::string folder = installation.Temp.path() + "\\";
  ASSERT_TRUE(CopyFileA(ServicePackFile().c_str(), (folder + "ServicePack.exe").c_str(), FALSE));
  const std::string target = " \"/target=" + installation.Target + "\"";
  const std::string log = " \"/log=" + installation.Log + "\"";
  const std::string crc = HexDigits(Crc32(installation.New.data(), installation.New.size()), 8);
  const struct {
    const char* what;
    std::string arguments;
    DWORD exitCode;
    std::string logLine;  // empty where no log is asked for
  } cases[] = {
      {"no switches", "", 2, ""},
      {"/?", "\"/?\"", 2, ""},
      {"a log alone", log, 2, kNobodyCanSee},
      {"a misspelt switch", "/quite" + target + log, 2,
       "The command line is not understood: /quite"},
      {"/quiet", "/quiet" + target + log, 0, "Replaced: CRC-32 of the file on disk " + crc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(installation.Log.c_str());
    TSessionZeroRun run(folder, c.arguments);
    ASSERT_TRUE(run.WaitForResult(std::chrono::seconds(60)))
        << "ServicePack.exe " << c.what
        << " did not end within 60 s as SYSTEM in session 0: a box may wait there\n"
        << run.Notes();
    EXPECT_EQ(run.ExitCode(), c.exitCode) << run.Notes();
    EXPECT_EQ(run.Account(), "S-1-5-18") << "not run as SYSTEM";
    if (!c.logLine.empty()) {
      ExpectLogLines(installation.Log, {c.logLine, "Exit code " + std::to_string(c.exitCode)});
    }
  }
  EXPECT_TRUE(ReadBytes(installation.Target) == installation.New);
}

// Windows' loader makes the program's activation context from its manifest before any of
// its code runs, and refuses a manifest whose identity names another processor: the
// 32-bit ServicePack.exe starts on 64-bit Windows as on 32-bit, and the 64-bit one on
// 64-bit Windows.
TEST(Unattended, WindowsLoaderAcceptsTheManifest) {
  if (UnderWine()) GTEST_SKIP() << "Wine ignores the processor architecture of a manifest";
  TInstallation installation;
  gui::TProgram program(ServicePackFile(), installation.Switches("/check"));
  ASSERT_TRUE(program.Started())
      << "Windows refused to start ServicePack.exe: error " << program.StartError() << ", "
      << SystemText(program.StartError())
      << " (14001: the loader refused its manifest; the SideBySide events of the Application "
         "log say why)";
  EXPECT_EQ(program.WaitForExit(), 1u);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  std::cout << "[          ] the " << sizeof(void*) * 8 << "-bit ServicePack.exe started on "
            << (sizeof(void*) == 8 || wow64 ? 64 : 32) << "-bit Windows\n";
}

// The path of the DLL of that name that the process has loaded; empty when none.
std::string LoadedModule(DWORD processId, const char* name) {
  const TOwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
  if (!snapshot) return "";
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot.get(), &module); more;
       more = Module32Next(snapshot.get(), &module)) {
    if (lstrcmpiA(module.szModule, name) == 0) return module.szExePath;
  }
  return "";
}

// The major version of a file's version information; 0 when it has none.
int MajorVersionOf(const std::string& path) {
  DWORD handle = 0;
  std::vector<uint8_t> information(GetFileVersionInfoSizeA(path.c_str(), &handle));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (information.empty() ||
      !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(information.size()),
                           information.data()) ||
      !VerQueryValueA(information.data(), "\\", reinterpret_cast<void**>(&fixed), &size) ||
      !fixed) {
    return 0;
  }
  return HIWORD(fixed->dwFileVersionMS);
}

// The window's controls are those of the common controls 6, which the manifest names:
// the program loads comctl32.dll by name, and Windows takes it from the assembly of
// version 6 in its side-by-side store, not version 5 from the system folder, also where
// the program limits the search for DLLs.
TEST(Unattended, WindowLoadsCommonControls6ByName) {
  gui::TProgram window(ServicePackFile());
  ASSERT_TRUE(window.Started());
  const HWND form = gui::WaitForWindow("Stelvane 4.0 Service Pack 3", nullptr, window.Id());
  ASSERT_TRUE(form);
  std::string comctl32 = LoadedModule(window.Id(), "comctl32.dll");
  CharLowerA(comctl32.data());
  EXPECT_NE(comctl32.find("\\winsxs\\"), std::string::npos) << comctl32;
  EXPECT_NE(comctl32.find("_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::string::npos)
      << comctl32;
  if (UnderWine()) {
    std::cout << "[          ] the version of " << comctl32
              << " is not checked: Wine's says 5 in its version information\n";
  } else {
    EXPECT_EQ(MajorVersionOf(comctl32), 6) << comctl32;
  }
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(window.WaitForExit(), 0u);
}

// Whether User Account Control asks for administrator rights: EnableLUA, 1 unless set.
bool UserAccountControlIsOn() {
  DWORD on = 1, size = sizeof on;
  RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
               "EnableLUA", RRF_RT_REG_DWORD, nullptr, &on, &size);
  return on != 0;
}

// Started without administrator rights (here with the rights of a normal user, as SAFER
// computes them from the test's own), ServicePack.exe, which asks for them, is not
// started at all: Windows answers 740, the code that the README gives deployment tools,
// and the program writes nothing.
TEST(Unattended, WithoutAdministratorRightsWindowsRefusesToStartItWith740) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine starts a program that asks for administrator rights without them";
  }
  if (!UserAccountControlIsOn()) {
    GTEST_SKIP() << "User Account Control is off (EnableLUA is 0): Windows starts every program "
                    "with the rights that it is given";
  }
  TInstallation installation;
  SAFER_LEVEL_HANDLE level = nullptr;
  ASSERT_TRUE(SaferCreateLevel(SAFER_SCOPEID_USER, SAFER_LEVELID_NORMALUSER, SAFER_LEVEL_OPEN,
                               &level, nullptr));
  HANDLE computed = nullptr;
  const BOOL madeToken = SaferComputeTokenFromLevel(level, nullptr, &computed, 0, nullptr);
  SaferCloseLevel(level);
  ASSERT_TRUE(madeToken) << GetLastError();
  const TOwnedHandle token(computed);
  EnablePrivilege(SE_INCREASE_QUOTA_NAME);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = Quoted(ServicePackFile()) + " " + installation.Switches("/check");
  const BOOL started =
      CreateProcessAsUserA(token.get(), ServicePackFile().c_str(), commandLine.data(), nullptr,
                           nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  const DWORD error = GetLastError();
  if (started) {
    const TOwnedHandle processHandle(process.hProcess), thread(process.hThread);
    TerminateProcess(process.hProcess, 99);
    FAIL() << "ServicePack.exe started without administrator rights";
  }
  const DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, which MinGW lacks
  EXPECT_EQ(error, kElevationRequired) << SystemText(error);
  EXPECT_FALSE(IsFile(installation.Log));
}

// A drive without media (a DVD drive, a card reader) given as the target: the system's
// box that asks for a disk would wait for a person; the program turns it off, and the
// target cannot be opened. The box belongs to the system, not to the program: a run
// that shows it does not end.
TEST(Unattended, DriveWithoutMediaShowsNoBox) {
  if (UnderWine()) GTEST_SKIP() << "Wine has no box that asks for a disk";
  // Looking at the drives shows the box here too, unless turned off.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  std::string drive;
  for (char letter = 'A'; letter <= 'Z' && drive.empty(); ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    const UINT type = GetDriveTypeA(root.c_str());
    if ((type == DRIVE_REMOVABLE || type == DRIVE_CDROM) &&
        !GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) &&
        GetLastError() == ERROR_NOT_READY) {
      drive = root;
    }
  }
  if (drive.empty()) {
    GTEST_SKIP() << "no drive without media here (a DVD drive or a card reader that is empty)";
  }
  TInstallation installation;
  const TRun run = RunServicePack("/quiet /target=" + Quoted(drive + "Stelvane\\Stelvane.exe") +
                                  " /log=" + Quoted(installation.Log));
  EXPECT_EQ(run.ExitCode, 3u) << drive;
  EXPECT_FALSE(run.WindowSeen);
  ExpectLogLines(installation.Log, {"The target cannot be opened or measured: ", "Exit code 3"});
}

}  // namespace
