// .scr screen files: a plain copy of the 6912 bytes of display memory (pixels, then attributes).
// Loading one freezes the emulation so that the picture stays on show.
#include <cstdio>

#include "host/host.h"
#include "host/shell.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/media_file.h"
#include "video/renderer.h"

namespace {
constexpr uint32_t DISPLAY_START = 0x4000;
}  // namespace

void screen_load(const char* file_name) {
  MediaFile file = media_open_read(file_name);
  if (!file) {
    host_error_box("cannot open screen file");
    return;
  }
  // A short file replaces only what it holds; a long one gives only its first 6912 bytes.
  (void)std::fread(machine.memory + DISPLAY_START, 1, SCREEN_FILE_SIZE, file.get());
  file.reset();
  set_paused(1);
  fill_border_lines(machine.border_colour);
  render_screen();
  present();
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
