// .scr screen files: a plain copy of the 6912 bytes of display memory (pixels, then attributes).
// Loading one freezes the emulation so that the picture stays on show.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/shell.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/media_file.h"
#include "video/renderer.h"

namespace {
constexpr uint32_t DISPLAY_START = 0x4000;
}  // namespace

void screen_load_bytes(const uint8_t* data, size_t size) {
  // A short file replaces only what it holds; a long one gives only its first 6912 bytes.
  const size_t taken = std::min<size_t>(size, SCREEN_FILE_SIZE);
  if (taken > 0) std::memcpy(machine.memory + DISPLAY_START, data, taken);
  set_paused(1);
  fill_border_lines(machine.border_colour);
  render_screen();
  present();
}

void screen_load(const char* file_name) {
  std::vector<uint8_t> bytes;
  if (media_read_file(file_name, SCREEN_FILE_SIZE, bytes) != MediaRead::ok) {
    host_error_box("cannot open screen file");
    return;
  }
  screen_load_bytes(bytes.data(), bytes.size());
}

void screen_save_to(const char* file_name) {
  MediaFile file = media_open_write(file_name);
  if (!file) {
    host_error_box("cannot open screen file");
    return;
  }
  std::fwrite(machine.memory + DISPLAY_START, 1, SCREEN_FILE_SIZE, file.get());
}

void screen_save() { screen_save_to(SCREEN_QUICK_SAVE_FILE); }
