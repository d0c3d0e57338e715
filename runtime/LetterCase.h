// The one way this program folds letter case: the letters a to z and A to Z only, as
// Windows' own names (switches, class names, STELVANE.EXE, device names) are compared
// here. No other byte changes, so that a letter of the code page's upper half keeps its
// case. Works on narrow and wide characters alike.
#pragma once

#include <string>

template <class Char>
constexpr Char UpperCaseLetter(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <class Char>
constexpr Char LowerCaseLetter(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

inline std::string UpperCaseLetters(std::string text) {
  for (char& c : text) c = UpperCaseLetter(c);
  return text;
}

inline std::string LowerCaseLetters(std::string text) {
  for (char& c : text) c = LowerCaseLetter(c);
  return text;
}
