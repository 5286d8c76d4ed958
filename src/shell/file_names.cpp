// UTF-8 file names: passed through on systems whose names are bytes, converted to UTF-16 for
// the wide C library calls on Windows (whose narrow calls read names in the ANSI code page).
#include "shell/file_names.h"

#include <string>

#include "data/utf8.h"

#ifdef _WIN32

namespace {

bool wide_name(const char* name, std::wstring& wide) {
  std::u16string utf16;
  if (!utf8_to_utf16(name, utf16)) return false;
  wide.assign(utf16.begin(), utf16.end());  // wchar_t holds UTF-16 on Windows
  return true;
}

}  // namespace

std::FILE* file_open_utf8(const char* name, const char* mode) {
  std::wstring wide;
  if (!wide_name(name, wide)) return nullptr;
  const std::string narrow_mode(mode);
  return _wfopen(wide.c_str(), std::wstring(narrow_mode.begin(), narrow_mode.end()).c_str());
}

std::filesystem::path file_path_utf8(const char* name) {
  std::wstring wide;
  if (!wide_name(name, wide)) return {};
  return std::filesystem::path(wide);
}

#else

std::FILE* file_open_utf8(const char* name, const char* mode) { return std::fopen(name, mode); }

std::filesystem::path file_path_utf8(const char* name) { return std::filesystem::path(name); }

#endif
