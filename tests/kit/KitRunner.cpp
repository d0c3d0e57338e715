// The test kit's runner, which run-tests.cmd starts: it runs every suite beside it (each
// program named *_test.exe), or the suites named on its command line, one after another,
// each with its output in results\SUITE.log and GoogleTest's XML report in
// results\SUITE.xml. It prints a line per suite, the skipped test cases with their
// reasons, the failed ones, and closes with the counts of test cases; the same text goes
// to results\summary.txt. Exit code 0 when nothing failed, 1 when something did, 2 when
// it could not run the suites (no elevation, a suite that is not there). Its text is
// UTF-8: a console shows it through WriteConsoleW, whatever its code page; a file or a
// pipe gets the UTF-8 bytes, as summary.txt does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CodePage.h"
#include "SuiteJob.h"
#include "SysErrorMessage.h"
#include "SysUtils.h"
#include "TestResults.h"
#include "UnderWine.h"

namespace {

// Longer than any suite takes on a slow machine; a suite still running then hangs.
constexpr DWORD kSuiteTimeLimitSeconds = 300;

const char* const kNeedsElevation =
    "run-tests.cmd needs an elevated command prompt: open one with \"Run as administrator\" "
    "and run it again.\n"
    "ServicePack.exe asks for administrator rights, and the suites start it, run it as "
    "SYSTEM through the Task Scheduler, give files owners and rights of other accounts, "
    "make symbolic links and reach \\\\localhost\\C$: without elevation all of these are "
    "refused. Nothing was run.\n";

// Text of the runner's code page (paths, the system's texts) in UTF-8.
std::string Utf8(const std::string& text) {
  if (GetACP() == CP_UTF8) return text;
  const std::wstring wide = FromCodePage(text);
  const int length = static_cast<int>(wide.size());
  std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr,
                                                           0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

// What the runner prints (UTF-8), kept for results\summary.txt too.
std::string Printed;

// A console shows the wide text whatever its code page (the OEM one, which is not the
// runner's); a file or a pipe gets the UTF-8 bytes.
void Print(const std::string& text) {
  Printed += text;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(output, &mode)) {
    const int length = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(),
                        static_cast<int>(wide.size()));
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

std::string OwnFolder() {
  char path[MAX_PATH * 4];
  const std::string own(path, GetModuleFileNameA(nullptr, path, sizeof path));
  return own.substr(0, own.rfind('\\') + 1);
}

bool IsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const TOwnedHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated;
}

// "Windows 10.0.19045, 64-bit" or "Wine 8.0": the system that the results are of.
std::string SystemName() {
  if (UnderWine()) return "Wine " + WineVersion();
  using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (const auto get = reinterpret_cast<TRtlGetVersion>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")))) {
    get(&version);
  }
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  const bool bits64 = sizeof(void*) == 8 || wow64;
  return "Windows " + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) +
         (bits64 ? ", 64-bit" : ", 32-bit");
}

// The suites beside the runner, by name without ".exe", sorted.
std::vector<std::string> SuitesIn(const std::string& folder) {
  std::vector<std::string> suites;
  WIN32_FIND_DATAA entry;
  const TFindHandle search(FindFirstFileA((folder + "*_test.exe").c_str(), &entry));
  if (!search) return suites;
  do {
    const std::string name = entry.cFileName;
    suites.push_back(name.substr(0, name.size() - 4));
  } while (FindNextFileA(search.get(), &entry));
  std::sort(suites.begin(), suites.end());
  return suites;
}

std::string ReadText(const std::string& path) {
  std::string text;
  const TOwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return text;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  const TOwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The case that a suite's output shows started last: where a suite that hangs or ends
// abnormally was.
std::string LastStartedCase(const std::string& output) {
  const std::string mark = "[ RUN      ] ";
  const size_t at = output.rfind(mark);
  if (at == std::string::npos) return "";
  const size_t end = output.find_first_of("\r\n", at);
  return output.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
}

// How one run of a suite ended.
struct TSuiteRun {
  std::string Problem;   // why the suite itself failed, beyond its cases; empty when it did not
  std::string FailedAs;  // the name the suite's own failure is counted under
  TSuiteResults Results;
  double Seconds = 0;
};

// Runs the suite with its output into the results folder, ended, with everything it
// started where it runs in a job of the runner's, if it runs longer than the limit.
// suiteJob learns whether the runner's own job lets the suite leave it: its first refusal
// says that it does not.
TSuiteRun RunSuite(const std::string& folder, const std::string& suite, TSuiteJob& suiteJob) {
  TSuiteRun run;
  const std::string results = folder + "results\\";
  const std::string xml = results + suite + ".xml", log = results + suite + ".log";
  DeleteFileA(xml.c_str());
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const TOwnedHandle output(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) {
    run.Problem = "its output cannot be written into " + Utf8(log) + ": " +
                  Utf8(SysErrorMessage(GetLastError()));
    run.FailedAs = suite;
    return run;
  }
  const TOwnedHandle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  const std::string program = folder + suite + ".exe";
  std::string commandLine = "\"" + program + "\" \"--gtest_output=xml:" + xml + "\"";
  // Whatever the suite starts and leaves running ends with it.
  TOwnedHandle job;
  if (suiteJob != TSuiteJob::NoneInRunnersJob) {
    job.reset(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // A suite may start a program outside the job on purpose (kit_runner_test starts the
    // runner in a job of its own); whatever it starts otherwise stays in it.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits)) {
      run.Problem = "no job could be made for it: " + Utf8(SysErrorMessage(GetLastError()));
      run.FailedAs = suite;
      return run;
    }
  }
  PROCESS_INFORMATION process{};
  const auto start = [&](DWORD flags) {
    return CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | flags, nullptr, folder.c_str(), &startup, &process);
  };
  const ULONGLONG startTime = GetTickCount64();
  bool started =
      start(suiteJob == TSuiteJob::OwnBreakingAway ? CREATE_BREAKAWAY_FROM_JOB : 0) != FALSE;
  if (!started && suiteJob == TSuiteJob::OwnBreakingAway && GetLastError() == ERROR_ACCESS_DENIED) {
    suiteJob = SuiteJobFor(true, false);
    job.reset();
    started = start(0) != FALSE;
  }
  if (!started) {
    run.Problem = "did not start: " + Utf8(SysErrorMessage(GetLastError()));
    run.FailedAs = suite;
    return run;
  }
  const TOwnedHandle processHandle(process.hProcess), thread(process.hThread);
  if (job && !AssignProcessToJobObject(job.get(), process.hProcess)) {
    run.Problem = "could not be put into a job: " + Utf8(SysErrorMessage(GetLastError()));
    run.FailedAs = suite;
    TerminateProcess(process.hProcess, 1);
    return run;
  }
  ResumeThread(process.hThread);
  const bool ended =
      WaitForSingleObject(process.hProcess, kSuiteTimeLimitSeconds * 1000) == WAIT_OBJECT_0;
  if (!ended) {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  run.Seconds = static_cast<double>(GetTickCount64() - startTime) / 1000;
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);

  const std::optional<TSuiteResults> read = ReadSuiteResults(ReadText(xml));
  if (read) run.Results = *read;
  const std::string last = LastStartedCase(ReadText(log));
  const std::string where = last.empty() ? "" : "; the last case that started: " + last;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
  if (!ended) {
    run.Problem = "did not end within " + std::to_string(kSuiteTimeLimitSeconds) + " s" + where;
  } else if (!read) {
    run.Problem = "ended with exit code " + std::string(code) + " and no report" + where;
  } else if (exitCode != 0 && run.Results.Failed.empty()) {
    run.Problem = "ended with exit code " + std::string(code) + " after its cases";
  }
  if (!run.Problem.empty()) run.FailedAs = last.empty() || read ? suite : last;
  return run;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%6.1f s", seconds);
  return text;
}

// A skip's reason on the lines after the case's name, indented.
std::string Indented(const std::string& reason, const std::string& indent) {
  if (reason.empty()) return indent + "(no reason given)\n";
  std::string text = indent;
  for (const char c : reason) text += c == '\n' ? "\n" + indent : std::string(1, c);
  return text + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = OwnFolder();
  Print(std::string(KIT_NAME) + " on " + SystemName() + ", in " + Utf8(folder) + "\n");
  if (!IsElevated()) {
    Print(kNeedsElevation);
    return 2;
  }
  const std::vector<std::string> present = SuitesIn(folder);
  std::vector<std::string> suites;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".exe") == 0) {
      name.resize(name.size() - 4);
    }
    if (std::find(present.begin(), present.end(), name) == present.end()) {
      Print("No suite " + Utf8(name) + " in " + Utf8(folder) + "\n");
      return 2;
    }
    suites.push_back(name);
  }
  if (suites.empty()) suites = present;
  if (suites.empty()) {
    Print("No suite (*_test.exe) in " + Utf8(folder) + "\n");
    return 2;
  }

  const std::string results = folder + "results\\";
  CreateDirectoryA(results.c_str(), nullptr);
  DeleteFileA((results + "summary.txt").c_str());
  size_t width = 0;
  for (const std::string& suite : suites) width = std::max(width, suite.size());

  // In a job, the suites leave it for one of their own, unless it refuses.
  BOOL inJob = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob)) inJob = FALSE;
  TSuiteJob suiteJob = SuiteJobFor(inJob, true);
  int passed = 0;
  std::vector<std::pair<std::string, std::string>> failed;  // suite, case
  std::vector<std::pair<std::string, TSkippedCase>> skipped;
  for (const std::string& suite : suites) {
    Print("  " + Padded(suite, width) + "  ");
    const TSuiteRun run = RunSuite(folder, suite, suiteJob);
    const TSuiteResults& r = run.Results;
    const size_t failures = r.Failed.size() + (run.Problem.empty() ? 0 : 1);
    const size_t cases = static_cast<size_t>(r.Passed) + r.Failed.size() + r.Skipped.size();
    std::string line = (failures ? "FAILED  " : "passed  ") + std::to_string(cases) + " cases";
    if (failures) line += ", " + std::to_string(failures) + " failed";
    if (!r.Skipped.empty()) line += ", " + std::to_string(r.Skipped.size()) + " skipped";
    Print(Padded(line, 40) + Seconds(run.Seconds) +
          (run.Problem.empty() ? "" : ": " + run.Problem) + "\n");
    passed += r.Passed;
    for (const std::string& name : r.Failed) failed.emplace_back(suite, name);
    if (!run.Problem.empty()) failed.emplace_back(suite, run.FailedAs);
    for (const TSkippedCase& skip : r.Skipped) skipped.emplace_back(suite, skip);
  }

  if (!skipped.empty()) {
    Print("Skipped test cases, with their reasons:\n");
    for (const auto& [suite, skip] : skipped) {
      Print("  " + suite + "  " + skip.Name + "\n" + Indented(skip.Reason, "      "));
    }
  }
  if (!failed.empty()) {
    Print("Failed test cases (their output is in results\\SUITE.log):\n");
    for (const auto& [suite, name] : failed) Print("  " + suite + "  " + name + "\n");
  }
  if (suiteJob == TSuiteJob::NoneInRunnersJob) Print(kNoJobNote);
  Print(std::to_string(passed) + " passed, " + std::to_string(failed.size()) + " failed, " +
        std::to_string(skipped.size()) + " skipped\n");
  WriteText(results + "summary.txt", Printed);
  return failed.empty() ? 0 : 1;
}
