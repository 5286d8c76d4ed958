// The tape: the pulse player shared by the TAP and TZX readers, the two standard timing sets,
// and the readers themselves.
#pragma once
#include <cstdint>

// Pulse lengths of one block in the machine's standard encoding, in T-states.
struct TapeTimings {
  uint16_t pilot_length;  // one pilot pulse
  uint16_t pilot_count;   // number of pilot pulses
  uint16_t sync1_length;  // first sync pulse
  uint16_t sync2_length;  // second sync pulse
  uint16_t zero_length;   // each of the two pulses of a 0 bit
  uint16_t one_length;    // each of the two pulses of a 1 bit
};

// The ROM's own timings: a header (flag byte 0) has a longer pilot than a data block.
inline constexpr TapeTimings TAPE_HEADER_TIMINGS{2168, 8063, 667, 735, 855, 1710};
inline constexpr TapeTimings TAPE_DATA_TIMINGS{2168, 3223, 667, 735, 855, 1710};

inline constexpr int32_t TAPE_CYCLES_PER_MS = 3500;

// Owe ms milliseconds of silence before the next pulse-playing step (replaces any pending one).
void tape_set_pause(uint16_t ms);
// Play the pending silence now, at level 0.
void tape_flush_pause();
// Pending pause, pilot, two sync pulses, then bit_count bits of data, most significant first.
// The caller guarantees that data holds at least (bit_count + 7) / 8 bytes.
void tape_play_block(const uint8_t* data, const TapeTimings& timings, int32_t bit_count);

// Play a whole TAP or TZX image held in memory.
void tap_play(const uint8_t* data, int32_t length);
void tzx_play(const uint8_t* data, int32_t length);
