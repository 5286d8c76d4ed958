// Opening the files that the loaders read. The C library opens a folder for reading on some
// systems (reads then fail, and a seek to its end reports a nonsense size), a pipe would block
// until a writer comes, and a device such as /dev/zero never ends; the platform's own file
// call refuses all of them, so they get the loader's "cannot open" message here too.
#include "shell/media_file.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "shell/file_names.h"

std::FILE* media_open_for_reading(const char* file_name) {
  // Only what the system positively reports as something other than a plain file is refused;
  // a name it cannot look up (or convert) is left to fopen to open or not.
  try {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file_path_utf8(file_name), error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return nullptr;
  } catch (const std::exception&) {
  }
  return file_open_utf8(file_name, "rb");
}

MediaRead media_read_file(const char* file_name, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  MediaFile file = media_open_read(file_name);
  long size = -1;
  if (file && std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0) return MediaRead::cannot_open;
  std::rewind(file.get());
  const uint64_t whole = static_cast<uint64_t>(size);
  if (limit >= MEDIA_MAX_FILE_SIZE && whole > MEDIA_MAX_FILE_SIZE) return MediaRead::out_of_memory;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(whole, limit));
  try {
    bytes.resize(wanted);
  } catch (const std::bad_alloc&) {
    return MediaRead::out_of_memory;
  }
  // A file that shrank since its size was taken gives what it still holds.
  if (wanted > 0) bytes.resize(std::fread(bytes.data(), 1, wanted, file.get()));
  return MediaRead::ok;
}
