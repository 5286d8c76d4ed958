// Windows hands out names and command lines in UTF-16; the shell takes UTF-8.
#include <string>

#include "platform/win32/win32.h"

std::string win32_utf8(const wchar_t* wide, int length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
  if (length < 0) text.pop_back();  // the NUL that a NUL-terminated text brings along
  return text;
}
