#include "CodePage.h"

TCodePageText ToCodePage(std::wstring_view text) {
  TCodePageText result;
  if (text.empty()) return result;
  const int length = static_cast<int>(text.size());
  // UTF-8 holds every character, and takes neither the best-fit flag nor a default
  // character: only a lone half of a surrogate pair fails it. Microsoft documents
  // WC_ERR_INVALID_CHARS for CP_UTF8 and 54936 only, so UTF-8 is named as such.
  const bool utf8 = GetACP() == CP_UTF8;
  const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaultUsed = FALSE;
  BOOL* usedDefault = utf8 ? nullptr : &defaultUsed;
  int size =
      WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefault);
  if (size == 0) {
    // Converted as well as it goes, for the messages that name the text.
    result.Exact = false;
    flags = 0;
    usedDefault = nullptr;
    size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  }
  result.Text.resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, flags, text.data(), length, result.Text.data(), size, nullptr,
                      usedDefault);
  result.Exact = result.Exact && !defaultUsed;
  return result;
}

std::wstring FromCodePage(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  std::wstring result(
      static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(),
                      static_cast<int>(result.size()));
  return result;
}
