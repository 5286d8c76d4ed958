// Finding the ROM image: a file named by the user, the image built into the program, or the
// places where operating systems install Spectrum ROMs (the free replacement ROM last).
#include "shell/rom_files.h"

#include <algorithm>

#include "machine/rom.h"
#include "shell/file_names.h"

#include <array>
#include <cstdio>
#include <vector>


#ifdef TOLLVANE_HAS_EMBEDDED_ROM
extern const unsigned char embedded_rom[ROM_SIZE];
#endif

namespace {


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


std::string loaded_name;  // the file's own name, without its folder

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class ReadResult { ok, missing, wrong_size };

// Reads exactly ROM_SIZE bytes; a file of any other size is refused.
ReadResult read_rom_file(const char* path, long& size, uint8_t (&rom)[ROM_SIZE]) {
  std::FILE* file = file_open_utf8(path, "rb");
  if (!file) return ReadResult::missing;
  std::array<uint8_t, ROM_SIZE + 1> buffer;
  size = static_cast<long>(std::fread(buffer.data(), 1, buffer.size(), file));
  std::fclose(file);
  if (size != ROM_SIZE) return ReadResult::wrong_size;
  std::copy(buffer.begin(), buffer.begin() + ROM_SIZE, rom);
  return ReadResult::ok;
}

bool accept(const char* path, uint8_t (&rom)[ROM_SIZE], std::string& error) {
  long size = 0;
  switch (read_rom_file(path, size, rom)) {
    case ReadResult::ok:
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

std::string rom_name() { return loaded_name; }

bool rom_load(const char* path, uint8_t (&rom)[ROM_SIZE], std::string& error) {
  error.clear();
  if (path) {
    if (accept(path, rom, error)) return true;
    if (error.empty()) error = std::string("cannot open the ROM image ") + path;
    return false;
  }
#ifdef TOLLVANE_HAS_EMBEDDED_ROM
  std::copy(embedded_rom, embedded_rom + ROM_SIZE, rom);
  loaded_name = "built-in ROM";
  return true;
#else
  std::string searched;
  for (const char* place : install_places) {
    std::string place_error;
    if (accept(place, rom, place_error)) return true;
    if (!place_error.empty()) error = place_error;  // a file was there but of the wrong size
    searched += searched.empty() ? place : std::string(", ") + place;
  }
  error = "cannot find the ROM image (searched " + searched + ")" + (error.empty() ? "" : "; " + error) +
          "; install Debian's opense-basic package or give one with --rom";
  return false;
#endif
}
