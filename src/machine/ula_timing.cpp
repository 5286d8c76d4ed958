// The byte the ULA has on its data bus at a T-state: what a read of a port that nothing answers
// returns.
#include "machine/ula_timing.h"

uint8_t ula_bus_byte(const Machine& m, int32_t t) {
  const Timing& timing = model_timing(m.model);
  // The first bitmap byte is on the bus 3 T-states after the first contended one.
  const auto offset = static_cast<uint32_t>(t - (timing.first_contended + 3));
  const auto line_cycles = static_cast<uint32_t>(timing.line_cycles);
  if (offset >= ula_detail::DISPLAY_LINES * line_cycles) return 0xFF;
  const uint32_t row = offset / line_cycles, in_line = offset % line_cycles;
  if (in_line >= ula_detail::FETCH_CYCLES || (in_line & 7) >= 4) return 0xFF;
  const uint32_t column = (in_line >> 3) * 2 + ((in_line >> 1) & 1);
  const uint8_t* screen = screen_memory(m);
  if (in_line & 1) return screen[0x1800 + (row >> 3) * 32 + column];
  return screen[((row & 0xC0) << 5) + ((row & 0x07) << 8) + ((row & 0x38) << 2) + column];
}
