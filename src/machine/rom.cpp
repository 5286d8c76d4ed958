// Finding the ROM image: a file named by the user, the image built into the program, or the
// places where operating systems install Spectrum ROMs (the free replacement ROM last).
#include "machine/rom.h"

#include <array>
#include <cstdio>
#include <vector>

uint8_t rom_image[ROM_SIZE];

#ifdef TOLLVANE_HAS_EMBEDDED_ROM
extern const unsigned char embedded_rom[ROM_SIZE];
#endif

namespace {

constexpr uint32_t STANDARD_ROM_CRC = 0xDDEE531F;

#ifndef TOLLVANE_HAS_EMBEDDED_ROM
// Searched in order when no image is built in.
constexpr const char* install_places[] = {
    "48.rom",
    "/usr/share/spectrum-roms/48.rom",
    "/usr/local/share/spectrum-roms/48.rom",
    "/opt/homebrew/share/spectrum-roms/48.rom",
    "/usr/share/spectrum-roms/opense.rom",
    "/usr/local/share/spectrum-roms/opense.rom",
};
#endif

bool standard_rom = false;
std::string loaded_name;  // the file's own name, without its folder

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class ReadResult { ok, missing, wrong_size };

// Reads exactly ROM_SIZE bytes; a file of any other size is refused.
ReadResult read_rom_file(const char* path, long& size) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return ReadResult::missing;
  static std::array<uint8_t, ROM_SIZE + 1> buffer;
  size = static_cast<long>(std::fread(buffer.data(), 1, buffer.size(), file));
  std::fclose(file);
  if (size != ROM_SIZE) return ReadResult::wrong_size;
  std::copy(buffer.begin(), buffer.begin() + ROM_SIZE, rom_image);
  return ReadResult::ok;
}

bool accept(const char* path, std::string& error) {
  long size = 0;
  switch (read_rom_file(path, size)) {
    case ReadResult::ok:
      standard_rom = crc32(rom_image, ROM_SIZE) == STANDARD_ROM_CRC;
      loaded_name = base_name(path);
      return true;
    case ReadResult::wrong_size:
      error = std::string("the ROM image ") + path + " is not 16384 bytes long";
      return false;
    default:
      return false;
  }
}

}  // namespace

uint32_t crc32(const uint8_t* data, uint32_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint32_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

bool rom_is_standard() { return standard_rom; }

std::string rom_name() { return loaded_name; }

bool rom_load(const char* path, std::string& error) {
  error.clear();
  if (path) {
    if (accept(path, error)) return true;
    if (error.empty()) error = std::string("cannot open the ROM image ") + path;
    return false;
  }
#ifdef TOLLVANE_HAS_EMBEDDED_ROM
  std::copy(embedded_rom, embedded_rom + ROM_SIZE, rom_image);
  standard_rom = crc32(rom_image, ROM_SIZE) == STANDARD_ROM_CRC;
  loaded_name = "built-in ROM";
  return true;
#else
  std::string searched;
  for (const char* place : install_places) {
    std::string place_error;
    if (accept(place, place_error)) return true;
    if (!place_error.empty()) error = place_error;  // a file was there but of the wrong size
    searched += searched.empty() ? place : std::string(", ") + place;
  }
  error = "cannot find the ROM image (searched " + searched + ")" + (error.empty() ? "" : "; " + error) +
          "; install Debian's opense-basic package or give one with --rom";
  return false;
#endif
}
