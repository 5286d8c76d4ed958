// Opening the files that the loaders read. The C library opens a folder for reading on some
// systems (reads then fail, and a seek to its end reports a nonsense size), a pipe would block
// until a writer comes, and a device such as /dev/zero never ends; the platform's own file
// call refuses all of them, so they get the loader's "cannot open" message here too.
#include "media/media_file.h"

#include <exception>
#include <filesystem>
#include <system_error>

std::FILE* media_open_for_reading(const char* file_name) {
  // Only what the system positively reports as something other than a plain file is refused;
  // a name it cannot look up (or convert) is left to fopen to open or not.
  try {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(file_name), error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return nullptr;
  } catch (const std::exception&) {
  }
  return std::fopen(file_name, "rb");
}
