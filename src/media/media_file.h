// Opening the files that the loaders read and write, through the C library.
#pragma once
#include <cstdio>
#include <memory>

struct MediaFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A file that is closed when it goes out of scope.
using MediaFile = std::unique_ptr<std::FILE, MediaFileCloser>;

// fopen(file_name, "rb"), but null for a name that is there and is not a regular file (a folder,
// a device, a pipe; a link counts as what it points to).
std::FILE* media_open_for_reading(const char* file_name);

inline MediaFile media_open_read(const char* file_name) { return MediaFile(media_open_for_reading(file_name)); }
inline MediaFile media_open_write(const char* file_name) { return MediaFile(std::fopen(file_name, "wb")); }
