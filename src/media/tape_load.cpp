// The tape auto-loader: takes a tape image into the deck, resets the machine, types LOAD "" and
// ENTER on the emulated keyboard and starts the deck; the shell then runs the frames unpaced
// until the deck first stops.
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>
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

// The tape goes into the deck (replacing any other), the machine is reset, the command is typed
// and the deck starts: the shell runs the frames until it first stops.
void tape_insert_and_play(std::vector<uint8_t> image, bool tzx) {
  tape_insert(std::move(image), tzx);
  machine_reset();
  type_load_command();
  machine.tape_in = 0;
  tape_play();
}

}  // namespace

void tape_load(const char* file_name, bool tzx) {
  std::vector<uint8_t> image;
  switch (media_read_file(file_name, MEDIA_MAX_FILE_SIZE, image)) {
    case MediaRead::cannot_open: host_error_box("cannot open snapshot file"); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  tape_insert_and_play(std::move(image), tzx);
}

void tape_load_bytes(const uint8_t* data, size_t size, bool tzx) {
  // Block offsets are 32-bit: a larger image cannot be held.
  if (size > MEDIA_MAX_FILE_SIZE) {
    host_error_box("out of memory");
    return;
  }
  std::vector<uint8_t> image;
  try {
    image.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    host_error_box("out of memory");
    return;
  }
  tape_insert_and_play(std::move(image), tzx);
}
