// Splitting a path at its last separator: the one place where the program finds where a
// file name starts. Each caller names the separators it accepts. Paths are text of the
// system code page: on Windows a byte that follows a lead byte of a double-byte
// character belongs to that character and is never a separator, even when it has the
// value of a backslash. Elsewhere paths are UTF-8 or single-byte, where no separator
// byte is ever part of another character.
#pragma once

#include <cstddef>
#include <string>

// Length in bytes of the character that starts at text[i]: 2 for a lead byte of the
// system code page with a byte after it (Windows only), otherwise 1.
size_t CharacterLength(const std::string& text, size_t i);

// Whether text ends in a lead byte with no byte after it: a double-byte character cut
// short (Windows only).
bool EndsInsideCharacter(const std::string& text);

// The position just after the last separator of path that stands as a character of its
// own (one of the bytes of separators, NUL never); 0 when there is none.
size_t FileNameStart(const std::string& path, const char* separators);
