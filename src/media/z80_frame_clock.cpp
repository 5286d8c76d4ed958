// The .z80 format's T-state counter (version 3) and the frame clock.
#include <algorithm>

#include "media/media.h"

int32_t z80_frame_t(const uint8_t* counter, const Timing& timing) {
  const int32_t quarter = timing.frame_cycles / 4;
  const int32_t low = counter[0] | counter[1] << 8;
  const int32_t t = ((counter[2] + 1) % 4) * quarter + (quarter - 1 - low);
  return std::clamp(t, int32_t{0}, timing.frame_cycles - 1);  // a stray count stays in the frame
}

void z80_write_frame_t(uint8_t* counter, int32_t t, const Timing& timing) {
  const int32_t quarter = timing.frame_cycles / 4;
  t = std::clamp(t, int32_t{0}, timing.frame_cycles - 1);
  const int32_t low = quarter - 1 - t % quarter;
  counter[0] = static_cast<uint8_t>(low);
  counter[1] = static_cast<uint8_t>(low >> 8);
  counter[2] = static_cast<uint8_t>((t / quarter + 3) % 4);
}
