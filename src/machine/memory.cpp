// Machine reset: the power-on state of keyboard, beeper, tape input, ROM, processor and sound
// chip, and the start-up banner in the top of the screen.
#include "machine/memory.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "data/reset_banner.h"
#include "machine/key_script.h"
#include "machine/paging.h"
#include "sound/ay.h"
#include "sound/beeper.h"

namespace {
constexpr uint16_t ATTRIBUTES = 0x5800;
constexpr uint8_t BLACK_ON_WHITE = 0x38;
}  // namespace

void machine_reset(Machine& m) {
  key_script_power_on(m);
  std::fill_n(m.key_matrix, 8, 0xFF);
  m.mic_out = 0;
  m.ear_out = 0;
  m.tape_in = 0;
  // The 128K starts with ROM 0 and bank 0; with no ROM 0 it starts as a 128 does after USR 0:
  // 48 BASIC in, paging still unlocked.
  paging_set(m, m.model == Model::Spectrum128 && !m.has_rom128 ? PAGING_ROM_48 : 0);
  std::copy_n(paged_rom(m), ROM_SIZE, m.memory);
  cpu_reset(m);
  ay_reset(m.ay);
  m.ay.ay_selected = 0;
  sound_reset(m);

  std::copy_n(reset_banner_attributes, 32, m.memory + ATTRIBUTES);
  for (int line = 0; line < 8; ++line)
    std::copy_n(reset_banner_pixels.data() + line * BANNER_SLICE, BANNER_SLICE, m.memory + 0x4000 + 256 * line);
  std::fill(m.memory + ATTRIBUTES + 32, m.memory + 0x5B00, BLACK_ON_WHITE);
  // The first frame after a reset or a change of model draws the whole picture afresh.
  video_mark_all_dirty(m.video);
}
