// Text between the program's code page and the wide text (UTF-16) in which Windows keeps
// names. The program's code page is the ANSI code page: UTF-8 where the manifest asks for
// it and Windows has it (Windows 10 1903 and later), else the language's, such as 1252 on
// a Western Windows, which holds no Cyrillic, Greek or Chinese letters.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

struct TCodePageText {
  std::string Text;   // in the code page, '?' for each character that it cannot hold
  bool Exact = true;  // every character as it was: none replaced, none approximated
};

// Wide text in the code page, strictly: a character that the code page cannot hold
// becomes '?', never a character that merely looks like it (Windows' "best fit" would make
// a fullwidth 'S' an 'S', a fullwidth quotation mark '"', and so name another file or
// split an argument), and the text is then not Exact.
TCodePageText ToCodePage(std::wstring_view text);

// Text of the code page as wide text.
std::wstring FromCodePage(std::string_view text);
