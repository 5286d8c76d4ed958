// Opening the files that the loaders read: only plain files. A folder, a device or a pipe that
// happens to carry a loader's extension is refused as a file that cannot be opened.
#pragma once
#include <cstdio>

// fopen(file_name, "rb") for a regular file (or a link to one); null for anything else.
std::FILE* media_open_for_reading(const char* file_name);
