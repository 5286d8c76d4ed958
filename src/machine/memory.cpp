// Machine reset: the power-on state of keyboard, beeper, tape input, ROM, processor and sound
// chip, and the start-up banner in the top of the screen.
#include "machine/memory.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "data/reset_banner.h"
#include "machine/key_script.h"
#include "machine/rom.h"
#include "sound/ay.h"

namespace {
constexpr uint16_t ATTRIBUTES = 0x5800;
constexpr uint8_t BLACK_ON_WHITE = 0x38;
}  // namespace

void machine_reset() {
  key_script_power_on();
  std::fill_n(machine.key_matrix, 8, 0xFF);
  machine.mic_out = 0;
  machine.ear_out = 0;
  machine.tape_in = 0;
  machine.cycle_carry = 0;
  std::copy_n(rom_image, ROM_SIZE, machine.memory);
  cpu_reset();
  ay_reset();
  machine.ay.ay_selected = 0;

  std::copy_n(reset_banner_attributes, 32, machine.memory + ATTRIBUTES);
  for (int line = 0; line < 8; ++line)
    std::copy_n(reset_banner_pixels.data() + line * BANNER_SLICE, BANNER_SLICE, machine.memory + 0x4000 + 256 * line);
  std::fill(machine.memory + ATTRIBUTES + 32, machine.memory + 0x5B00, BLACK_ON_WHITE);
}
