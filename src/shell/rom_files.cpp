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

// The folders of the places above, where the 128K's ROMs are looked for in the same order.
constexpr const char* rom_folders[] = {
    "",
    "/usr/share/spectrum-roms/",
    "/usr/local/share/spectrum-roms/",
    "/opt/homebrew/share/spectrum-roms/",
};

std::string loaded_name;  // the file's own name, without its folder
std::string loaded128_name;  // the 128K's: "128.rom", or ROM 0's file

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

// A 128K ROM file read whole: 16384 or 32768 bytes, or missing, or of another size.
struct Rom128File {
  ReadResult result = ReadResult::missing;
  std::vector<uint8_t> bytes;
};

Rom128File read_rom128_file(const std::string& path) {
  Rom128File file;
  std::FILE* f = file_open_utf8(path.c_str(), "rb");
  if (!f) return file;
  file.bytes.resize(2 * ROM_SIZE + 1);
  file.bytes.resize(std::fread(file.bytes.data(), 1, file.bytes.size(), f));
  std::fclose(f);
  const bool fits = file.bytes.size() == ROM_SIZE || file.bytes.size() == 2 * ROM_SIZE;
  file.result = fits ? ReadResult::ok : ReadResult::wrong_size;
  return file;
}

// Takes ROM 0 and ROM 1 from the file at path (and, for a 16 KB file, from the one beside it).
// missing: no file at path; error set when one is there but cannot be used.
ReadResult accept128(const std::string& path, uint8_t (&rom0)[ROM_SIZE], uint8_t (&rom1)[ROM_SIZE],
                     std::string& error) {
  const Rom128File first = read_rom128_file(path);
  if (first.result == ReadResult::missing) return ReadResult::missing;
  if (first.result == ReadResult::wrong_size) {
    error = "the 128K ROM image " + path + " is not 16384 or 32768 bytes long";
    return ReadResult::wrong_size;
  }
  if (first.bytes.size() == 2 * ROM_SIZE) {
    std::copy(first.bytes.begin(), first.bytes.begin() + ROM_SIZE, rom0);
    std::copy(first.bytes.begin() + ROM_SIZE, first.bytes.end(), rom1);
    loaded128_name = base_name(path);
    return ReadResult::ok;
  }
  const std::string second_path = rom128_second_path(path);
  const Rom128File second = read_rom128_file(second_path);
  if (second.result == ReadResult::missing) {
    error = "cannot open the ROM image " + second_path + " (ROM 1 of the 128K, beside " + path + ")";
    return ReadResult::wrong_size;
  }
  if (second.bytes.size() != ROM_SIZE) {
    error = "the ROM image " + second_path + " is not 16384 bytes long";
    return ReadResult::wrong_size;
  }
  std::copy(first.bytes.begin(), first.bytes.end(), rom0);
  std::copy(second.bytes.begin(), second.bytes.end(), rom1);
  loaded128_name = base_name(path);
  return ReadResult::ok;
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

std::string rom128_second_path(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name_start) dot = path.size();  // no extension
  std::string stem = path.substr(0, dot);
  if (stem.size() > name_start + 2 && stem.ends_with("-0")) stem.resize(stem.size() - 2);
  return stem + "-1" + path.substr(dot);
}

std::string rom128_name() { return loaded128_name; }

bool rom128_load_from_folder(const std::string& folder, uint8_t (&rom0)[ROM_SIZE], uint8_t (&rom1)[ROM_SIZE],
                             std::string& error) {
  error.clear();
  for (const char* name : {"128.rom", "128-0.rom"}) {
    std::string place_error;
    if (accept128(folder + name, rom0, rom1, place_error) == ReadResult::ok) {
      error.clear();
      return true;
    }
    if (!place_error.empty() && error.empty()) error = place_error;  // kept unless a later one is good
  }
  return false;
}

bool rom128_load(const char* path, uint8_t (&rom0)[ROM_SIZE], uint8_t (&rom1)[ROM_SIZE], std::string& error) {
  error.clear();
  if (path) {
    if (accept128(path, rom0, rom1, error) == ReadResult::ok) return true;
    if (error.empty()) error = std::string("cannot open the ROM image ") + path;
    return false;
  }
  // A file that cannot be used is reported only when no later place has a good one.
  std::string first_error;
  for (const char* folder : rom_folders) {
    if (rom128_load_from_folder(folder, rom0, rom1, error)) return true;
    if (first_error.empty()) first_error = error;
  }
  error = first_error;
  return false;
}
