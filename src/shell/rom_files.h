// Where the program finds the ROM image: a file named by the user, the image built into the
// program, or the places where operating systems install Spectrum ROMs (the free one last).
#pragma once
#include <cstdint>
#include <string>

#include "shell/shell_state.h"

// Fill rom. With a path, only that file is tried; without one, the image built into the program
// (if any), then the usual install places. On failure returns false, leaves rom as it was and
// sets error to a message naming every place searched.
bool rom_load(const char* path, uint8_t (&rom)[ROM_SIZE], std::string& error);

// The ROM in use, for the user: the name of the file it came from ("48.rom", "opense.rom"), or
// "built-in ROM"; empty before one is loaded.
std::string rom_name();
