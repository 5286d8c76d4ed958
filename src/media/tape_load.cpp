// The tape auto-loader: takes a tape image into the deck, resets the machine, types LOAD "" and
// ENTER on the emulated keyboard and starts the deck; the caller then runs the frames until the
// deck first stops.
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "machine/key_script.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "media/inflate.h"
#include "media/media.h"
#include "media/tape.h"

namespace {

// Frames for the ROM to come up to its first prompt.
constexpr uint16_t START_UP_FRAMES = 85;

// LOAD "" and ENTER as a key script, played frame by frame from the next frame on. On the
// standard ROM, J at the start of a line is the LOAD keyword; other ROMs (such as the free
// replacement ROM) take keywords spelt out letter by letter.
void type_load_command(Machine& m) {
  key_script_clear(m);
  key_script_wait(m, START_UP_FRAMES);
  size_t bad_offset = 0;
  key_script_type(m, rom_is_standard(m.rom) ? "j\"\"\n" : "load \"\"\n", &bad_offset);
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
  tape_insert(m, std::move(image), tzx, jobs);
  machine_reset(m);
  type_load_command(m);
  m.tape_in = 0;
  tape_play_after_typing(m);
  return LoadResult::ok();
}
