// File names are UTF-8 everywhere in the program. Linux and the browser take them as they are;
// Windows takes its names in UTF-16, so there they are converted before the C library sees them.
#pragma once
#include <cstdio>
#include <filesystem>

// fopen for a UTF-8 name; null when the file cannot be opened or the name is not UTF-8.
std::FILE* file_open_utf8(const char* name, const char* mode);

// The name as a path the standard library looks up; empty when the name is not UTF-8.
std::filesystem::path file_path_utf8(const char* name);
