// tollvane-run: the emulator without a window, for scripts and automated runs. It resets the
// machine, runs a number of frames as fast as the host allows and writes what was asked for.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/headless/headless.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "machine/state.h"

namespace {

constexpr int EXIT_USAGE = 2;

struct Options {
  const char* rom = nullptr;
  uint32_t frames = 0;
  const char* save_scr = nullptr;
};

void usage() {
  std::fputs(
      "usage: tollvane-run [--rom FILE] [--frames N] [--save-scr OUT]\n"
      "  --rom FILE      the 16384-byte ROM image (default: built in or installed)\n"
      "  --frames N      emulate N frames of 20 ms after the reset (default 0)\n"
      "  --save-scr OUT  write the 6912 bytes of display memory to OUT\n",
      stderr);
}

bool parse_count(const char* text, uint32_t& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && end != text;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rom" && has_value) {
      options.rom = argv[++i];
    } else if (arg == "--frames" && has_value) {
      if (!parse_count(argv[++i], options.frames)) return false;
    } else if (arg == "--save-scr" && has_value) {
      options.save_scr = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

bool write_file(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    usage();
    return EXIT_USAGE;
  }
  std::string error;
  if (!rom_load(options.rom, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }

  machine_reset();
  run_frames(options.frames);

  if (options.save_scr && !write_file(options.save_scr, machine.memory + 0x4000, 6912)) {
    std::fprintf(stderr, "Error: cannot write %s\n", options.save_scr);
    return 1;
  }
  return headless_record().errors.empty() ? 0 : 1;
}
