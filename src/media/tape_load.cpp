// The tape auto-loader: takes a tape image, resets the machine, types LOAD "" and ENTER on the
// emulated keyboard and feeds the whole tape to the machine's loader, unpaced.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/host.h"
#include "host/shell.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/media_file.h"
#include "media/tape.h"

namespace {

constexpr uint8_t KEY_A = 0x10;
constexpr uint8_t KEY_D = 0x12;
constexpr uint8_t KEY_J = 0x63;
constexpr uint8_t KEY_L = 0x61;
constexpr uint8_t KEY_O = 0x51;
constexpr uint8_t KEY_P = 0x50;  // with SYMBOL SHIFT: the quote character

constexpr uint8_t PRESSED = 0x00;
constexpr uint8_t RELEASED = 0xFF;

// Frames for the ROM to come up to its first prompt.
constexpr uint32_t START_UP_FRAMES = 85;

// Frames with no key down after each letter typed on a ROM that spells its keywords out.
constexpr uint32_t SPELT_KEY_GAP = 3;

// The ROM reads the keyboard once per frame interrupt: one frame down is one key stroke.
void strike(uint8_t code) {
  key_matrix_set(code, PRESSED);
  run_frames(1);
  key_matrix_set(code, RELEASED);
}

void type_load_command() {
  run_frames(START_UP_FRAMES);
  if (rom_is_standard()) {
    strike(KEY_J);  // J at the start of a line is the LOAD keyword
  } else {
    // Other ROMs (such as the free replacement ROM) take keywords spelt out letter by letter,
    // and that one only takes a key after it has seen the keyboard idle for a couple of scans.
    for (const uint8_t key : {KEY_L, KEY_O, KEY_A, KEY_D, KEY_SPACE}) {
      strike(key);
      run_frames(SPELT_KEY_GAP);
    }
  }
  key_matrix_set(KEY_SYMBOL_SHIFT, PRESSED);
  strike(KEY_P);
  // The ROM ignores a key that comes back too soon after its release: let it forget the first P.
  run_frames(8);
  strike(KEY_P);
  key_matrix_set(KEY_SYMBOL_SHIFT, RELEASED);
  strike(KEY_ENTER);
  run_frames(10);
}

}  // namespace

void tape_load(const char* file_name, bool tzx) {
  std::vector<uint8_t> image;
  switch (media_read_file(file_name, MEDIA_MAX_FILE_SIZE, image)) {
    case MediaRead::cannot_open: host_error_box("cannot open snapshot file"); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  tape_load_bytes(image.data(), image.size(), tzx);
}

void tape_load_bytes(const uint8_t* data, size_t size, bool tzx) {
  // The readers take 32-bit lengths: a larger image cannot be held.
  if (size > MEDIA_MAX_FILE_SIZE) {
    host_error_box("out of memory");
    return;
  }
  machine_reset();
  type_load_command();

  machine.media.tape_pause_pending = 0;
  machine.tape_in = 0;
  if (tzx)
    tzx_play(data, static_cast<int32_t>(size));
  else
    tap_play(data, static_cast<int32_t>(size));

  // A loader times a pulse from one edge to the next, so the tape's last pulse needs an edge
  // after it. A block that ends at level 1 gets it from the falling edge below; one that ends at
  // level 0 (an even number of pulses, as turbo blocks may have) first goes up for a moment.
  if (machine.tape_in == 0) run_pulse(TAPE_CYCLES_PER_MS);
  // Finish the frame in progress so that normal frames start at a frame boundary; a pause still
  // owed by the last block is dropped.
  machine.tape_in = 1;
  run_pulse(RUN_TO_FRAME_END);
  machine.tape_in = 0;
  machine.mic_out = 0;
  machine.ear_out = 0;
  // Restart the pacing clock so the time the load took is not caught up afterwards.
  if (!machine.shell.paused) set_paused(0);
}
