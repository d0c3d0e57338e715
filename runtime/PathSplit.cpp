/*
 * Finds where a file name starts by stepping through the path one character at a time, so that a
 * trail byte of a double-byte character is skipped.
 */
#include "PathSplit.h"

#include <string_view>

#ifdef _WIN32
#include <windows.h>

size_t CharacterLength(const std::string& text, size_t i) {
  return i + 1 < text.size() && IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
}

bool EndsInsideCharacter(const std::string& text) {
  size_t last = 0;
  // Stepping character by character leaves last at the start of the final character; the text is
  // cut short when that character is a lone lead byte at the very end.
  for (size_t i = 0; i < text.size(); i += CharacterLength(text, i)) last = i;
  return !text.empty() && last + 1 == text.size() && IsDBCSLeadByte(static_cast<BYTE>(text[last]));
}
#else
size_t CharacterLength(const std::string&, size_t) {
  return 1;
}

bool EndsInsideCharacter(const std::string&) {
  return false;
}
#endif

size_t FileNameStart(const std::string& path, const char* separators) {
  const std::string_view accepted(separators);
  size_t start = 0;
  for (size_t i = 0; i < path.size(); i += CharacterLength(path, i)) {
    // For example, "a\b\c" with the separator "\" gives 4.
    if (accepted.find(path[i]) != std::string_view::npos) start = i + 1;
  }
  return start;
}
