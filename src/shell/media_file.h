// Opening the files that the loaders read and write, through the C library, by UTF-8 names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "media/media.h"
#include "shell/file_names.h"

struct MediaFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A file that is closed when it goes out of scope.
using MediaFile = std::unique_ptr<std::FILE, MediaFileCloser>;

// fopen(file_name, "rb"), but null for a name that is there and is not a regular file (a folder,
// a device, a pipe; a link counts as what it points to).
std::FILE* media_open_for_reading(const char* file_name);

inline MediaFile media_open_read(const char* file_name) { return MediaFile(media_open_for_reading(file_name)); }
inline MediaFile media_open_write(const char* file_name) { return MediaFile(file_open_utf8(file_name, "wb")); }


enum class MediaRead { ok, cannot_open, out_of_memory };

// Reads a plain file into bytes: the whole of it, or only its first limit bytes when limit is
// below MEDIA_MAX_FILE_SIZE. A whole file larger than MEDIA_MAX_FILE_SIZE, or one that cannot be
// held in memory, gives out_of_memory; bytes is then empty.
MediaRead media_read_file(const char* file_name, size_t limit, std::vector<uint8_t>& bytes);
