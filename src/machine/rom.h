// The 16 KB ROM image of the emulated machine and where the program finds it.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int ROM_SIZE = 16384;

// The image that machine_reset copies into 0x0000-0x3FFF.
extern uint8_t rom_image[ROM_SIZE];

// Fill rom_image. With a path, only that file is tried; without one, the image built into the
// program (if any), then the usual install places. On failure returns false and sets error to a
// message naming every place searched.
bool rom_load(const char* path, std::string& error);

// True when rom_image is the standard 48K ROM (CRC-32 ddee531f).
bool rom_is_standard();

// The ROM in use, for the user: the name of the file it came from ("48.rom", "opense.rom"), or
// "built-in ROM"; empty before one is loaded.
std::string rom_name();

uint32_t crc32(const uint8_t* data, uint32_t length);
