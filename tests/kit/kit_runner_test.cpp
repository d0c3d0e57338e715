// The kit's runner as a process: copied with one small suite (crc32_test) into a folder
// of its own, whose name holds a letter outside ASCII where the code page has one, and
// run there. Into a file its text is UTF-8, as in results\summary.txt; on a console of
// another code page it shows the same letters. Run in a job that lets no process leave
// it, as whatever starts it on Windows 7 may put it, it runs the suite without a job and
// says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CodePage.h"
#include "KitFiles.h"
#include "SuiteJob.h"
#include "SysUtils.h"
#include "TestFiles.h"

namespace {

struct TRunnerRun {
  DWORD ExitCode = STILL_ACTIVE;
  std::string Output;
};

// Runs the runner at folder on the suite, in job when there is one, started outside the
// test's own job (the kit's runner lets its suites do so), its output into output, or
// into a file when there is none.
TRunnerRun RunRunner(const std::string& folder, const std::string& suite, HANDLE job,
                     HANDLE console = nullptr) {
  TRunnerRun run;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const std::string outputFile = folder + "output.txt";
  {
    TOwnedHandle file;
    if (!console) {
      file.reset(CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_TRUE(file);
    }
    const HANDLE output = console ? console : file.get();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
    const std::string program = folder + "kit_runner.exe";
    std::string commandLine = "\"" + program + "\" " + suite;
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | (inJob ? CREATE_BREAKAWAY_FROM_JOB : 0), nullptr,
                        folder.c_str(), &startup, &process)) {
      ADD_FAILURE() << "the runner did not start: error " << GetLastError();
      return run;
    }
    const TOwnedHandle processHandle(process.hProcess), thread(process.hThread);
    if (job) {
      EXPECT_TRUE(AssignProcessToJobObject(job, process.hProcess)) << GetLastError();
    }
    ResumeThread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0) << "did not end";
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
  }
  if (!console) run.Output = ReadAll(outputFile);
  return run;
}

// The characters of a console screen buffer, row after row: a line that wraps reads on.
std::wstring ScreenText(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return L"";
  std::wstring text(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), {0, 0}, &read);
  text.resize(read);
  return text;
}

TEST(KitRunner, WritesUtf8AndRunsWithoutAJobWhereItsJobLetsNothingLeave) {
  // A letter of the code page outside ASCII, in the folder's name.
  const TCodePageText letter = ToCodePage(L"\u00E9");
  const std::string letterUtf8 = "\xC3\xA9";
  const bool withLetter = letter.Exact;
  TempFolder temp;
  const std::string folder = temp.Subfolder(withLetter ? "Kit " + letter.Text : "Kit");
  for (const char* program : {"kit_runner.exe", "crc32_test.exe"}) {
    ASSERT_TRUE(CopyFileA(KitFile(program).c_str(), (folder + program).c_str(), TRUE)) << program;
  }
  const struct {
    const char* what;
    bool inJob;
    DWORD limits;     // of the job
    bool withoutJob;  // the runner runs the suite without a job of its own, and says so
  } cases[] = {
      {"in no job", false, 0, false},
      {"in a job that lets processes leave it", true, JOB_OBJECT_LIMIT_BREAKAWAY_OK, false},
      {"in a job that lets no process leave it", true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TOwnedHandle job(c.inJob ? CreateJobObjectA(nullptr, nullptr) : nullptr);
    if (c.limits) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = c.limits;
      ASSERT_TRUE(SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                          sizeof limits));
    }
    const TRunnerRun run = RunRunner(folder, "crc32_test", job.get());
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_EQ(run.Output, ReadAll(folder + "results\\summary.txt"));
    EXPECT_NE(run.Output.find("  crc32_test  passed"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find(kNoJobNote) != std::string::npos, c.withoutJob) << run.Output;
    if (withLetter) {
      EXPECT_NE(run.Output.find("Kit " + letterUtf8 + "\\"), std::string::npos) << run.Output;
    }
  }
}

// On a console the runner writes wide text: the console shows the letters of its folder's
// name whatever its own code page (the OEM one, 437 or 850, where the runner's is 1252).
TEST(KitRunner, ShowsItsTextOnAConsoleInAnyCodePage) {
  const TCodePageText letter = ToCodePage(L"\u00E9");
  if (!letter.Exact) GTEST_SKIP() << "the code page holds no \u00E9 for the folder's name";
  TempFolder temp;
  const std::string folder = temp.Subfolder("Kit " + letter.Text);
  for (const char* program : {"kit_runner.exe", "crc32_test.exe"}) {
    ASSERT_TRUE(CopyFileA(KitFile(program).c_str(), (folder + program).c_str(), TRUE)) << program;
  }
  // A console of the test's own, and a screen buffer of it for the runner.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const TOwnedHandle console(
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr));
  ASSERT_TRUE(console) << GetLastError();
  SetConsoleOutputCP(850);
  const TRunnerRun run = RunRunner(folder, "crc32_test", nullptr, console.get());
  EXPECT_EQ(run.ExitCode, 0u);
  const std::wstring screen = ScreenText(console.get());
  EXPECT_NE(screen.find(L"Kit \u00E9\\"), std::wstring::npos) << ToCodePage(screen).Text;
  EXPECT_NE(screen.find(L"crc32_test  passed"), std::wstring::npos) << ToCodePage(screen).Text;
  FreeConsole();
}

}  // namespace
