// The kit's runner as a process: copied with one small suite (crc32_test) into a folder
// of its own, whose name holds a letter outside ASCII where the code page has one, and
// run there with its output into a file. Its text is UTF-8, on its output and in
// results\summary.txt alike. Run in a job that lets no process leave it, as on Windows 7
// whatever started it may leave it, it runs the suite without a job and says so.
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
// test's own job (the kit's runner lets its suites do so).
TRunnerRun RunRunner(const std::string& folder, const std::string& suite, HANDLE job) {
  TRunnerRun run;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const std::string outputFile = folder + "output.txt";
  {
    const TOwnedHandle output(CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                          &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr));
    EXPECT_TRUE(output);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output.get();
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
  run.Output = ReadAll(outputFile);
  return run;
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
  for (const bool inJob : {false, true}) {
    SCOPED_TRACE(inJob ? "in a job without breakaway" : "in no job");
    // A job with no limits: no process leaves it.
    const TOwnedHandle job(inJob ? CreateJobObjectA(nullptr, nullptr) : nullptr);
    const TRunnerRun run = RunRunner(folder, "crc32_test", job.get());
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_EQ(run.Output, ReadAll(folder + "results\\summary.txt"));
    EXPECT_NE(run.Output.find("  crc32_test  passed"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find(kNoJobNote) != std::string::npos, inJob) << run.Output;
    if (withLetter) {
      EXPECT_NE(run.Output.find("Kit " + letterUtf8 + "\\"), std::string::npos) << run.Output;
    }
  }
}

}  // namespace
