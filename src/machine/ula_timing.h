// What the ULA does to the processor's timing and sees of it: the delays it imposes on bus
// cycles in the memory it shares while it fetches the display, the byte on its data bus at a
// given T-state (the floating bus), and which screen it shows.
#pragma once
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"
#include "machine/paging.h"
#include "machine/model.h"

namespace ula_detail {

inline constexpr int DISPLAY_LINES = 192;
inline constexpr int FETCH_CYCLES = 128;  // of each display line, the T-states in which the ULA fetches

// The delay for a bus cycle starting `offset` T-states after the first contended T-state, for
// each T-state of the 192 display lines: 6, 5, 4, 3, 2, 1, 0, 0 over each 8 T-states of a line's
// 128 fetch T-states, nothing in the rest of the line. A delay for every T-state, so that the
// wait, met at nearly every bus cycle of a program in shared memory, is one look-up with no
// division by the line's length; two to a byte (the earlier T-state in the low four bits), which
// keeps each model's table to some 21 KB.
template <int32_t LINE_CYCLES>
constexpr std::array<uint8_t, DISPLAY_LINES * LINE_CYCLES / 2> make_frame_delays() {
  std::array<uint8_t, DISPLAY_LINES * LINE_CYCLES / 2> t{};
  constexpr uint8_t pattern[8] = {6, 5, 4, 3, 2, 1, 0, 0};
  for (int32_t line = 0; line < DISPLAY_LINES; ++line) {
    for (int32_t in_line = 0; in_line < FETCH_CYCLES; ++in_line) {
      const int32_t offset = line * LINE_CYCLES + in_line;
      t[static_cast<size_t>(offset / 2)] |= static_cast<uint8_t>(pattern[in_line % 8] << (offset % 2 * 4));
    }
  }
  return t;
}

inline constexpr auto frame_delays_48k = make_frame_delays<TIMING_48K.line_cycles>();
inline constexpr auto frame_delays_128k = make_frame_delays<TIMING_128K.line_cycles>();

template <const Timing& TIMING, const auto& FRAME_DELAYS>
constexpr int32_t delay(int32_t t) {
  const auto offset = static_cast<uint32_t>(t - TIMING.first_contended);
  if (offset >= FRAME_DELAYS.size() * 2) return 0;
  return (FRAME_DELAYS[offset / 2] >> (offset % 2 * 4)) & 0x0F;
}
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended) == 6);
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended + 224 + 1) == 5);
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended + 128) == 0);
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended + 191 * 224 + 127) == 0);
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended + 191 * 224 + 125) == 1);
static_assert(delay<TIMING_48K, frame_delays_48k>(TIMING_48K.first_contended + 192 * 224) == 0);
static_assert(delay<TIMING_128K, frame_delays_128k>(TIMING_128K.first_contended + 228 + 3) == 3);
static_assert(delay<TIMING_128K, frame_delays_128k>(TIMING_128K.first_contended + 224) == 0);
static_assert(delay<TIMING_128K, frame_delays_128k>(TIMING_128K.first_contended - 1) == 0);

}  // namespace ula_detail

// T-states a bus cycle in contended memory waits when it starts at frame T-state t.
inline int32_t ula_delay(const Machine& m, int32_t t) {
  if (m.model == Model::Spectrum128) return ula_detail::delay<TIMING_128K, ula_detail::frame_delays_128k>(t);
  return ula_detail::delay<TIMING_48K, ula_detail::frame_delays_48k>(t);
}

// The stretches of the frame in which the ULA may hold the processor up: on each of the display
// lines, the fetch T-states from the line's first contended T-state. ula_first_fetch_line gives
// the first display line whose fetch stretch ends after t (DISPLAY_LINES when none is left), and
// ula_fetch_start the T-state at which a line's stretch starts.
inline constexpr int32_t ULA_DISPLAY_LINES = ula_detail::DISPLAY_LINES;
inline constexpr int32_t ULA_FETCH_CYCLES = ula_detail::FETCH_CYCLES;
inline int32_t ula_first_fetch_line(const Timing& timing, int32_t t) {
  const int32_t offset = t - timing.first_contended - ULA_FETCH_CYCLES + 1;
  if (offset <= 0) return 0;
  // Divided by each model's line length as a constant, which the compiler turns into a
  // multiplication: this is worked out at every slice of the frame.
  const int32_t rounded_up = offset + timing.line_cycles - 1;
  const int32_t line = timing.line_cycles == TIMING_48K.line_cycles    ? rounded_up / TIMING_48K.line_cycles
                       : timing.line_cycles == TIMING_128K.line_cycles ? rounded_up / TIMING_128K.line_cycles
                                                                       : rounded_up / timing.line_cycles;
  return line < ULA_DISPLAY_LINES ? line : ULA_DISPLAY_LINES;
}
inline int32_t ula_fetch_start(const Timing& timing, int32_t line) {
  return timing.first_contended + line * timing.line_cycles;
}

// The byte on the ULA's data bus in frame T-state t: during each display line's fetch T-states,
// in every 8, a bitmap byte, its attribute, the next bitmap byte and its attribute, then four
// idle T-states; 0xFF at every other time.
uint8_t ula_bus_byte(const Machine& m, int32_t t);
