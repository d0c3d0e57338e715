#include "InstallLog.h"

#include <cstring>

#include "InstallRules.h"
#include "PathSplit.h"
#include "SysErrorMessage.h"

TInstallLog InstallLog;

namespace {

// The time stamp into the 19 characters at `at`, without the heap.
void PutTimeStamp(char* at, const SYSTEMTIME& Time) noexcept {
  std::memcpy(at, "0000-00-00 00:00:00", kLogTimeStampSize - 1);
  const struct {
    unsigned Value;
    size_t End, Digits;
  } fields[] = {{Time.wYear, 4, 4},  {Time.wMonth, 7, 2},   {Time.wDay, 10, 2},
                {Time.wHour, 13, 2}, {Time.wMinute, 16, 2}, {Time.wSecond, 19, 2}};
  for (const auto& field : fields) {
    unsigned value = field.Value;
    for (size_t i = field.End; i > field.End - field.Digits; value /= 10) {
      at[--i] = static_cast<char>('0' + value % 10);
    }
  }
}

// The line as the log holds it: the time stamp, the parts, the line break; no control
// character inside.
std::string LogLine(const SYSTEMTIME& Time, std::initializer_list<std::string_view> Parts) {
  std::string text = LogTimeStamp(Time);
  text += ' ';
  for (std::string_view part : Parts) text += part;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') c = '?';
  }
  text += "\r\n";
  return text;
}

}  // namespace

std::string LogTimeStamp(const SYSTEMTIME& Time) {
  std::string text(kLogTimeStampSize - 1, ' ');
  PutTimeStamp(text.data(), Time);
  return text;
}

std::string PreparedLogLine(std::string_view Text) {
  return LogLine(SYSTEMTIME{}, {Text});
}

bool NamesADevice(const std::string& Path) {
  if (Path.size() >= 4 && (Path[0] == '\\' || Path[0] == '/') &&
      (Path[1] == '\\' || Path[1] == '/') && Path[2] == '.' &&
      (Path[3] == '\\' || Path[3] == '/')) {
    return true;
  }
  // "COM1:" names the port as "COM1" does.
  const std::string path = Path.substr(0, Path.find_last_not_of(':') + 1);
  return IsDeviceName(path.substr(FileNameStart(path, "\\/:")));
}

namespace {

// The log's file, opened for appending: an existing file, else a new one made only where
// nothing has the name, so that a dangling link never makes a file where it leads.
TOwnedHandle OpenLogFile(const std::string& name) {
  const auto open = [&name](DWORD disposition) {
    return TOwnedHandle(CreateFileA(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  TOwnedHandle file = open(OPEN_EXISTING);
  if (!file && GetLastError() == ERROR_FILE_NOT_FOUND) {
    file = open(CREATE_NEW);
    // Made by another run meanwhile, or a dangling link: only a file opens.
    if (!file && GetLastError() == ERROR_FILE_EXISTS) file = open(OPEN_EXISTING);
  }
  return file;
}

}  // namespace

std::string TInstallLog::Open(const std::string& FileName,
                              const std::vector<std::string>& InstallationFiles) {
  const std::string refused = "The log " + FileName + " cannot be the log: ";
  // Checked before it is opened: opening a port or a printer already acts on it.
  if (NamesADevice(FileName)) return refused + "it names a device, not a file";
  if (HasProgramOrHelpFileName(FileName)) {
    return refused + "a log is never named like a program or a help file (.exe, .chm)";
  }
  TOwnedHandle file = OpenLogFile(FileName);
  if (!file) return "The log " + FileName + " cannot be opened: " + SysErrorMessage(GetLastError());
  // The file opened is judged as the file it is, whatever name or link led to it.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return refused + "it names a device, not a file";
  const std::string final = FinalPathOf(file.get());
  if (HasProgramOrHelpFileName(final)) {
    return refused + "it leads to " + final +
           ", and a log is never a program or a help file (.exe, .chm)";
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) {
    return "The log " + FileName + " cannot be opened: " + SysErrorMessage(GetLastError());
  }
  if (information.nNumberOfLinks != 1) {
    return refused +
           "the file has other names too (hard links), which may be files of an installation";
  }
  FFile = std::move(file);
  for (const std::string& installed : InstallationFiles) {
    if (Is(installed)) {
      FFile.reset();
      return refused + "it is " + installed + ", a file of the installation";
    }
  }
  return "";
}

bool TInstallLog::Is(const std::string& Path) const {
  if (!FFile) return false;
  const std::optional<TFileIdentity> log = FileIdentityOf(FFile.get());
  return log && log == FileIdentityOf(Path);
}

void TInstallLog::Write(std::initializer_list<std::string_view> Parts) {
  if (!FFile) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string text = LogLine(now, Parts);
  DWORD written = 0;
  WriteFile(FFile.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void TInstallLog::WritePrepared(char* Line, size_t Size) noexcept {
  if (!FFile) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  PutTimeStamp(Line, now);
  DWORD written = 0;
  WriteFile(FFile.get(), Line, static_cast<DWORD>(Size), &written, nullptr);
}
