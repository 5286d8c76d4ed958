// The help screen: a 320 x 240 picture of the keys and the supported files, kept in a small
// run-length code and decoded straight into the framebuffer, shown with the emulation paused.
#include "shell/shell.h"
#include "shell/shell_state.h"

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

void show_help() {
  set_paused(1);
  help_decode(help_image, help_image_size, machine.video.framebuffer,
              sizeof machine.video.framebuffer);
  present();
  app.shell.help_shown = 1;
}
