// The TZX reader: walks the blocks of a TZX image and turns the playable ones (standard, turbo
// and pure data, tones, pulse sequences, pauses, signal level) into pulses. Every length field is
// checked against the bytes that are really there before anything is read.
#include <cstring>

#include "host/host.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/tape.h"

namespace {

uint32_t read_u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t read_u24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
uint32_t read_u32(const uint8_t* p) { return read_u24(p) | (static_cast<uint32_t>(p[3]) << 24); }

// Bits of a block of n bytes whose last byte holds used_bits bits. A used-bits byte above 8
// would reach past the block's own bytes, so it counts as 8.
int32_t data_bit_count(uint32_t n, uint8_t used_bits) {
  const uint32_t used = used_bits > 8 ? 8 : used_bits;
  return static_cast<int32_t>((n - 1) * 8 + used);
}

// A 0x33 entry that names the 48K machine: type 0 (computers), id 1 (48K / Plus) or 2 (Issue 1).
bool names_48k(const uint8_t* entry) { return entry[0] == 0 && (entry[1] == 1 || entry[1] == 2); }

constexpr uint8_t COMPAT_DOES_NOT_RUN = 3;

constexpr char MSG_FORMAT[] = "TZX format error";
constexpr char MSG_HARDWARE[] = "hardware not supported";

}  // namespace

void tzx_play(const uint8_t* data, int32_t length) {
  if (length <= 0) return;
  if (data[0] != 'Z') {
    host_error_box("invalid TZX file");
    return;
  }
  const uint64_t total = static_cast<uint64_t>(length);
  uint64_t position = 0;
  while (position < total) {
    const uint8_t id = data[position];
    const uint8_t* body = data + position + 1;
    const uint64_t r = total - position - 1;  // bytes after the ID byte
    uint64_t size = 0;                        // body length, to step over once handled

    switch (id) {
      case 0x10: {  // standard speed data
        if (r < 4) return host_error_box(MSG_FORMAT);
        const uint32_t n = read_u16(body + 2);
        if (r < 4 + static_cast<uint64_t>(n)) return host_error_box(MSG_FORMAT);
        // An empty block has no flag byte; it is not a header, so it gets the data pilot.
        const bool header = n > 0 && body[4] == 0;
        tape_play_block(body + 4, header ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS,
                        static_cast<int32_t>(n * 8));
        tape_set_pause(static_cast<uint16_t>(read_u16(body)));
        size = 4 + static_cast<uint64_t>(n);
        break;
      }
      case 0x11: {  // turbo speed data
        if (r < 18) return host_error_box(MSG_FORMAT);
        const uint32_t n = read_u24(body + 15);
        if (r < 18 + static_cast<uint64_t>(n)) return host_error_box(MSG_FORMAT);
        if (n > 0) {
          const TapeTimings timings{
              static_cast<uint16_t>(read_u16(body)),      static_cast<uint16_t>(read_u16(body + 10)),
              static_cast<uint16_t>(read_u16(body + 2)),  static_cast<uint16_t>(read_u16(body + 4)),
              static_cast<uint16_t>(read_u16(body + 6)),  static_cast<uint16_t>(read_u16(body + 8))};
          tape_play_block(body + 18, timings, data_bit_count(n, body[12]));
        }
        tape_set_pause(static_cast<uint16_t>(read_u16(body + 13)));
        size = 18 + static_cast<uint64_t>(n);
        break;
      }
      case 0x12: {  // pure tone
        if (r < 4) return host_error_box(MSG_FORMAT);
        tape_flush_pause();
        const int32_t pulse = static_cast<int32_t>(read_u16(body));
        for (uint32_t i = read_u16(body + 2); i > 0; --i) run_pulse(pulse);
        size = 4;
        break;
      }
      case 0x13: {  // pulse sequence
        if (r < 1) return host_error_box(MSG_FORMAT);
        const uint32_t k = body[0];
        tape_flush_pause();
        for (uint32_t i = 0; i < k; ++i) {
          if (r < 1 + 2 * static_cast<uint64_t>(i) + 2) return host_error_box(MSG_FORMAT);
          run_pulse(static_cast<int32_t>(read_u16(body + 1 + 2 * i)));
        }
        size = 1 + 2 * static_cast<uint64_t>(k);
        break;
      }
      case 0x14: {  // pure data: no pilot, no sync, only the bits
        if (r < 10) return host_error_box(MSG_FORMAT);
        const uint32_t n = read_u24(body + 7);
        if (r < 10 + static_cast<uint64_t>(n)) return host_error_box(MSG_FORMAT);
        if (n > 0) {
          const TapeTimings timings{0, 0, 0, 0, static_cast<uint16_t>(read_u16(body)),
                                    static_cast<uint16_t>(read_u16(body + 2))};
          tape_play_block(body + 10, timings, data_bit_count(n, body[4]));
        }
        tape_set_pause(static_cast<uint16_t>(read_u16(body + 5)));
        size = 10 + static_cast<uint64_t>(n);
        break;
      }
      case 0x20: {  // pause, or stop the tape
        if (r < 2) return host_error_box(MSG_FORMAT);
        tape_flush_pause();
        const uint16_t pause = static_cast<uint16_t>(read_u16(body));
        if (pause == 0) return;
        tape_set_pause(pause);
        tape_flush_pause();
        size = 2;
        break;
      }
      case 0x21:    // group start
      case 0x30: {  // text description
        if (r < 1 || r < 1 + static_cast<uint64_t>(body[0])) return host_error_box(MSG_FORMAT);
        size = 1 + static_cast<uint64_t>(body[0]);
        break;
      }
      case 0x22:  // group end
        size = 0;
        break;
      case 0x2A:  // stop the tape if in 48K mode: this is always a 48K machine
        return;
      case 0x2B: {  // set signal level; the pending pause keeps its own level
        if (r < 5) return host_error_box(MSG_FORMAT);
        // High (any nonzero level) makes the input bit read 1, which is tape_in 0.
        machine.tape_in = body[4] != 0 ? 0 : 1;
        size = 5;
        break;
      }
      case 0x33: {  // hardware type
        if (r < 1) return host_error_box(MSG_FORMAT);
        const uint32_t count = body[0];
        if (count == 0) return host_error_box(MSG_HARDWARE);
        bool supported = false;
        for (uint32_t i = 0; i < count; ++i) {
          if (r < 1 + 3 * static_cast<uint64_t>(i) + 3) return host_error_box(MSG_FORMAT);
          const uint8_t* entry = body + 1 + 3 * i;
          if (!names_48k(entry)) continue;
          // An entry that says the tape does not run on the 48K machine overrules any that
          // came before it.
          if (entry[2] >= COMPAT_DOES_NOT_RUN) return host_error_box(MSG_HARDWARE);
          supported = true;
        }
        if (!supported) return host_error_box(MSG_HARDWARE);
        size = 1 + 3 * static_cast<uint64_t>(count);
        break;
      }
      case 0x35: {  // custom info
        if (r < 20) return host_error_box(MSG_FORMAT);
        const uint64_t m = read_u32(body + 16);
        if (r < 20 + m) return host_error_box(MSG_FORMAT);
        size = 20 + m;
        break;
      }
      case 0x5A: {  // file header, also accepted where two images were joined
        if (r < 9) return host_error_box(MSG_FORMAT);
        if (std::memcmp(body, "XTape!", 6) != 0 || body[6] != 0x1A || body[7] != 1)
          return host_error_box("TZX signature or version number invalid");
        size = 9;
        break;
      }
      default:
        return host_error_box("unknown block in TZX file");
    }
    position += 1 + size;
  }
}
