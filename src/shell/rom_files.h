// Where the program finds the ROM images: a file named by the user, the image built into the
// program, or the places where operating systems install Spectrum ROMs (the free one last); and
// the 128K's pair of ROMs, looked for in the same places.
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

// The 128K's two ROMs: ROM 0 (the 128 editor and menu) and ROM 1 (its 48 BASIC). With a path,
// only that file: 32768 bytes are ROM 0 then ROM 1; 16384 bytes are ROM 0, with ROM 1 beside it
// named as the file with "-1" before the extension ("x.rom" or "x-0.rom" give "x-1.rom"); a file
// that cannot be read or has any other size is an error. Without a path, "128.rom" (32768 bytes)
// or "128-0.rom" with "128-1.rom" in each place "48.rom" is looked for: none found returns false
// with error empty (the 128K then runs 48 BASIC); one found but unusable returns false with error
// set. rom0 and rom1 change only on success.
bool rom128_load(const char* path, uint8_t (&rom0)[ROM_SIZE], uint8_t (&rom1)[ROM_SIZE], std::string& error);

// As the search without a path, in one folder only (empty: the current folder), for a program that
// also looks beside itself.
bool rom128_load_from_folder(const std::string& folder, uint8_t (&rom0)[ROM_SIZE], uint8_t (&rom1)[ROM_SIZE],
                             std::string& error);

// The name of ROM 1's file beside a 16384-byte ROM 0 ("x-1.rom" for "x.rom" and for "x-0.rom").
std::string rom128_second_path(const std::string& path);

// The 128K ROMs in use, for the user: the file they came from ("128.rom", "128-0.rom"); empty
// when none is loaded.
std::string rom128_name();
