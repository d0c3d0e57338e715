/*
 * Gets the system's text for the code, strips trailing CR, LF and blanks, and falls back to "I/O
 * error" and the number when nothing is left, as when FormatMessageA fails and gives 0 characters.
 */
#include "SysErrorMessage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

std::string SysErrorMessage(uint32_t code) {
#ifdef _WIN32
  char buffer[512];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
#else
  std::string text = std::strerror(static_cast<int>(code));
#endif
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "I/O error " + std::to_string(code) : text;
}
