#include "InstallLog.h"

TInstallLog InstallLog;

std::string LogTimeStamp(const SYSTEMTIME& Time) {
  std::string text = "0000-00-00 00:00:00";
  const struct {
    unsigned Value;
    size_t End, Digits;
  } fields[] = {{Time.wYear, 4, 4},  {Time.wMonth, 7, 2},   {Time.wDay, 10, 2},
                {Time.wHour, 13, 2}, {Time.wMinute, 16, 2}, {Time.wSecond, 19, 2}};
  for (const auto& field : fields) {
    unsigned value = field.Value;
    for (size_t at = field.End; at > field.End - field.Digits; value /= 10) {
      text[--at] = static_cast<char>('0' + value % 10);
    }
  }
  return text;
}

uint32_t TInstallLog::Open(const std::string& FileName) {
  const HANDLE file =
      CreateFileA(FileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  FFile.reset(file);
  return 0;
}

void TInstallLog::Write(std::initializer_list<std::string_view> Parts) {
  if (!FFile) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string text = LogTimeStamp(now);
  text += ' ';
  for (std::string_view part : Parts) text += part;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') c = '?';
  }
  text += "\r\n";
  DWORD written = 0;
  WriteFile(FFile.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
