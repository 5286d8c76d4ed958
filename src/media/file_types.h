// The kinds of file the emulator opens, told apart by the last four bytes of their names, and
// the loader each one goes to.
#pragma once
#include <cstddef>
#include <cstdint>

enum class FileType { z80, tap, tzx, sna, scr, zip };

// The type that the last four bytes of a name of length bytes give, in all lower case or all
// upper case. A name of four bytes or fewer has no extension and no type.
bool file_type_of(const char* name, size_t length, FileType& type);

// Hand a file's bytes to the loader of its type.
void load_file_type(FileType type, const uint8_t* data, size_t size);
