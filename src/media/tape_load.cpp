// The tape auto-loader: takes a tape image into the deck, resets the machine, types LOAD "" and
// ENTER on the emulated keyboard and starts the deck; the shell then runs the frames unpaced
// until the deck first stops.
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/shell.h"
#include "machine/key_script.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/inflate.h"
#include "media/media.h"
#include "media/media_file.h"
#include "media/tape.h"

namespace {

// Frames for the ROM to come up to its first prompt.
constexpr uint16_t START_UP_FRAMES = 85;

// LOAD "" and ENTER as a key script, played frame by frame from the next frame on. On the
// standard ROM, J at the start of a line is the LOAD keyword; other ROMs (such as the free
// replacement ROM) take keywords spelt out letter by letter.
void type_load_command() {
  key_script_clear();
  key_script_wait(START_UP_FRAMES);
  size_t bad_offset = 0;
  key_script_type(rom_is_standard() ? "j\"\"\n" : "load \"\"\n", &bad_offset);
}

// Where compressed recordings are inflated by the web page, the tape is first indexed aside: when
// some of them are not inflated yet, the tape in the deck and the machine stay as they are, and
// the page opens the file again once it has inflated them. Also true, after the message, when
// there is no memory for the look.
bool recordings_wait_for_inflating(const std::vector<uint8_t>& image, bool tzx) {
  if (!inflate_by_jobs() || !tzx) return false;
  try {
    TapeMedia aside;
    aside.bytes = image;
    tape_index(aside, tzx);
  } catch (const std::bad_alloc&) {
    host_error_box("out of memory");
    return true;
  }
  return inflate_jobs_waiting();
}

// The tape goes into the deck (replacing any other), the machine is reset, the command is typed
// and the deck starts: the shell runs the frames until it first stops.
void tape_insert_and_play(std::vector<uint8_t> image, bool tzx) {
  if (recordings_wait_for_inflating(image, tzx)) return;
  tape_insert(std::move(image), tzx);
  machine_reset();
  type_load_command();
  machine.tape_in = 0;
  tape_play_after_typing();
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
