// Opening the files that the loaders read. The C library opens a folder for reading on some
// systems (reads then fail, and a seek to its end reports a nonsense size), a pipe would block
// until a writer comes, and a device such as /dev/zero never ends; the platform's own file
// call refuses all of them, so they get the loader's "cannot open" message here too.
#include "media/media_file.h"

#include <filesystem>
#include <system_error>

std::FILE* media_open_for_reading(const char* file_name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(file_name), error)) return nullptr;
  return std::fopen(file_name, "rb");
}
