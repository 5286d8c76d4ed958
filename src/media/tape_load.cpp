// The tape auto-loader: takes a tape image into the deck, resets the machine, types LOAD "" and
// ENTER on the emulated keyboard (on a 128K at its menu: ENTER on the menu's Tape Loader) and
// starts the deck; the caller then runs the frames until the deck first stops.
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "machine/key_script.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "media/inflate.h"
#include "media/media.h"
#include "media/tape.h"

namespace {

// Frames for the ROM to come up to its first prompt.
constexpr uint16_t START_UP_FRAMES = 85;

// The 128's menu (and an editor) reads the keys once a frame, from its interrupt. Enter goes
// to the menu once it has done so for a few frames in a row; if instead of loading the machine
// then sits in 48 BASIC's editor for half a second, LOAD "" is typed there. Either wait gives
// up after its limit, and the deck then simply plays.
constexpr uint16_t MENU_READY_FRAMES = 10;
constexpr uint16_t MENU_WAIT_LIMIT = 1000;
constexpr uint16_t EDITOR_READY_FRAMES = 25;
constexpr uint16_t EDITOR_WAIT_LIMIT = 500;

// USR 0 leaves a 128 in 48 BASIC with bank 0 in and the paging locked; a tape opened then
// loads there too (a program that locked the paging on other banks starts afresh at the menu).
constexpr uint8_t USR_0_PAGING = PAGING_ROM_48 | PAGING_LOCKED;

void type_load_keys(Machine& m) {
  size_t bad_offset = 0;
  // The 128's own ROM 1 is Sinclair's 48 BASIC, which takes keywords as keys too.
  const bool own_rom1 = m.model == Model::Spectrum128 && m.has_rom128;
  key_script_type(m, own_rom1 || rom_is_standard(m.rom) ? "j\"\"\n" : "load \"\"\n", &bad_offset);
}

// LOAD "" and ENTER as a key script, played frame by frame from the next frame on. On the
// standard ROM, J at the start of a line is the LOAD keyword; other ROMs (such as the free
// replacement ROM) take keywords spelt out letter by letter. A 128 that starts in its menu gets
// ENTER on the menu's first option, its Tape Loader, which runs LOAD "" itself: the deck starts
// as soon as the ROM's loader listens, and whatever is still queued is dropped then.
void type_load_command(Machine& m) {
  key_script_clear(m);
  key_script_wait(m, START_UP_FRAMES);
  if ((m.paging.latch & PAGING_ROM_48) || m.model == Model::Spectrum48 || !m.has_rom128) {
    type_load_keys(m);
    return;
  }
  key_script_wait_for_rom(m, KEY_ROM_128_EDITOR, MENU_READY_FRAMES, MENU_WAIT_LIMIT);
  size_t bad_offset = 0;
  key_script_type(m, "\n", &bad_offset);
  key_script_wait_for_rom(m, KEY_ROM_48_BASIC, EDITOR_READY_FRAMES, EDITOR_WAIT_LIMIT);
  type_load_keys(m);
}

// Where compressed recordings are inflated by the web page, the tape is first indexed aside: when
// some of them are not inflated yet, the tape in the deck and the machine stay as they are, and
// the page opens the file again once it has inflated them.
bool recordings_wait_for_inflating(const std::vector<uint8_t>& image, bool tzx, InflateJobs* jobs) {
  if (!inflate_by_jobs() || !tzx || !jobs) return false;
  TapeMedia aside;
  aside.bytes = image;
  tape_index(aside, tzx, jobs);
  return inflate_jobs_waiting(*jobs);
}

}  // namespace

LoadResult tape_load_bytes(Machine& m, const uint8_t* data, size_t size, bool tzx, InflateJobs* jobs) {
  // Block offsets are 32-bit: a larger image cannot be held.
  if (size > MEDIA_MAX_FILE_SIZE) return LoadResult::refused("out of memory");
  std::vector<uint8_t> image;
  try {
    image.assign(data, data + size);
    if (recordings_wait_for_inflating(image, tzx, jobs)) return {};
  } catch (const std::bad_alloc&) {
    return LoadResult::refused("out of memory");
  }
  // The tape goes into the deck (replacing any other), the machine is reset, the command is
  // typed and the deck starts.
  const bool after_usr_0 = m.model == Model::Spectrum128 && m.has_rom128 && m.paging.latch == USR_0_PAGING;
  tape_insert(m, std::move(image), tzx, jobs);
  // A tape whose hardware block says it runs on the 128K and not the 48K switches a 48K over.
  if (m.model == Model::Spectrum48 && tape_needs_128k(m.tape)) machine_set_model(m, Model::Spectrum128);
  machine_reset(m);
  if (after_usr_0) paging_set(m, USR_0_PAGING);  // 48 BASIC starts up from its own reset
  type_load_command(m);
  m.tape_in = 0;
  tape_play_after_typing(m);
  return LoadResult::ok();
}
