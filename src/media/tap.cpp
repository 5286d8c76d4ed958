// The TAP reader: a plain list of length-prefixed blocks exactly as the ROM saved them, each
// played with the ROM's own timings.
#include "host/host.h"
#include "media/tape.h"

namespace {
constexpr uint8_t FLAG_HEADER = 0x00;
constexpr uint16_t PAUSE_AFTER_HEADER_MS = 1000;
constexpr uint16_t PAUSE_AFTER_DATA_MS = 2500;
}  // namespace

void tap_play(const uint8_t* data, int32_t length) {
  int32_t remaining = length;
  const uint8_t* position = data;
  // A length word is only read while more than two bytes remain, so even a zero-length block is
  // followed by at least one byte to stand as its flag byte.
  while (remaining > 2) {
    const int32_t n = position[0] | (position[1] << 8);
    position += 2;
    remaining -= 2;
    if (remaining < n) {
      host_error_box("tape file corrupt");
      return;
    }
    const bool header = position[0] == FLAG_HEADER;
    tape_play_block(position, header ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS, n * 8);
    tape_set_pause(header ? PAUSE_AFTER_HEADER_MS : PAUSE_AFTER_DATA_MS);
    position += n;
    remaining -= n;
  }
}
