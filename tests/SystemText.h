// The system's text for an error code, as FormatMessage gives it, without its trailing
// line break: what the program's boxes and log lines show. The tests compare with it
// rather than with English words, since Windows of another language has other texts.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

inline std::string SystemText(DWORD code) {
  char buffer[512];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && std::strchr("\r\n ", text.back())) text.pop_back();
  return text;
}
