// The help screen: a 320 x 240 picture of the keys and the supported files, kept in a small
// run-length code and decoded straight into the framebuffer, shown with the emulation paused,
// with the name of the ROM in use written onto it.
#include <string>

#include "shell/shell.h"
#include "machine/rom.h"
#include "shell/shell_state.h"
#include "video/video_state.h"

namespace {

// The free space under the notes at the top left, in line with their text; the key list begins
// at x 192.
constexpr int ROM_LABEL_X = 34;
constexpr int ROM_LABEL_Y = 65;
constexpr int ROM_LABEL_CHARS = 19;
constexpr uint8_t ROM_LABEL_COLOUR = 17;  // the grey of the notes above it
// The character set of both the Sinclair ROM and the free replacement: 96 glyphs of eight bytes
// from the space on.
constexpr int ROM_FONT = 0x3D00;

}  // namespace

// Each byte of the code: 0x00-0x1F XOR into the current colour and draw one pixel of the new
// colour; 0x20 ends the picture; 0x21-0xFF draw a run of (byte - 31) pixels of the current colour.
size_t help_decode(const uint8_t* stream, size_t stream_size, uint8_t* out, size_t capacity) {
  uint8_t colour = 0;
  size_t written = 0;
  for (size_t i = 0; i < stream_size && written < capacity; ++i) {
    uint8_t code = stream[i];
    if (code == 0x20) break;
    size_t run = 1;
    if (code < 0x20) {
      colour ^= code;
    } else {
      run = code - 31u;
    }
    if (run > capacity - written) run = capacity - written;  // never past the framebuffer
    for (size_t n = 0; n < run; ++n) out[written++] = colour;
  }
  return written;
}

void help_draw_rom(uint8_t* picture, const char* name) {
  std::string label = std::string("ROM: ") + name;
  if (label.size() > ROM_LABEL_CHARS) label = label.substr(0, ROM_LABEL_CHARS - 3) + "...";
  for (size_t i = 0; i < label.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(label[i]);
    const int glyph = ROM_FONT + ((c >= 0x20 && c < 0x80) ? c - 0x20 : '?' - 0x20) * 8;
    for (int row = 0; row < 8; ++row) {
      uint8_t* line = picture + (ROM_LABEL_Y + row) * SCREEN_WIDTH + ROM_LABEL_X + static_cast<int>(i) * 8;
      for (int bit = 0; bit < 8; ++bit)
        line[bit] = (machine.rom[glyph + row] & (0x80 >> bit)) ? ROM_LABEL_COLOUR : 0;
    }
  }
}

void show_help() {
  set_paused(1);
  help_decode(help_image, help_image_size, machine.video.framebuffer,
              sizeof machine.video.framebuffer);
  if (shell_rom_label()[0]) help_draw_rom(machine.video.framebuffer, shell_rom_label());
  video_mark_all_dirty(machine.video);  // the next frame draws the whole picture over it
  present();
  app.shell.help_shown = 1;
}
