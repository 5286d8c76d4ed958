// One emulated machine as a plain value: processor, memory and ROM, the ULA's inputs, outputs and
// picture, the AY chip, the keyboard script and the tape deck with its tape. Every core function
// takes it explicitly; it holds no pointer into itself, so copying it is a snapshot, and any
// number of machines can run side by side.
#pragma once
#include <cstdint>

#include "cpu/cpu_state.h"
#include "machine/key_script_state.h"
#include "machine/model.h"
#include "media/media_state.h"
#include "sound/ay_state.h"
#include "sound/sound_state.h"
#include "video/video_state.h"

inline constexpr int ROM_SIZE = 16384;
inline constexpr int BANK_SIZE = 16384;
inline constexpr int RAM_BANKS = 8;

inline constexpr uint8_t CONTENDED_PAGE_1 = 1 << 1;
inline constexpr uint8_t CONTENDED_PAGE_3 = 1 << 3;

// The 128K's paging latch (port 0x7FFD) and what it selects. The processor always sees memory[]:
// paging copies a bank in and out of 0xC000-0xFFFF (and a ROM into 0x0000-0x3FFF), so reads stay
// one plain array access on both models. On the 48K everything here stays 0.
struct Paging {
  uint8_t latch;        // last value written: bits 0-2 bank at 0xC000, 3 screen, 4 ROM, 5 lock
  // One bit per 16 KB page the ULA shares: 0x4000-0x7FFF always, 0xC000-0xFFFF while an odd
  // bank is there.
  uint8_t contended_pages = CONTENDED_PAGE_1;
  bool aliased;         // bank 5 or 2 is at 0xC000 too: a write there lands in both places
  uint16_t alias_xor[4];  // per 16 KB page, while aliased: the other address of a byte, by xor

  bool operator==(const Paging&) const = default;
};

struct Machine {
  uint8_t memory[65536] = {};  // ROM copy at 0x0000, display at 0x4000, attributes at 0x5800
  uint8_t rom[ROM_SIZE] = {};  // the image a reset copies into 0x0000-0x3FFF (48 BASIC)
  Model model = Model::Spectrum48;
  // 128K only: its two ROMs, 0 (the 128 editor and menu) and 1 (its 48 BASIC), when they were
  // given; without them both ROM slots hold rom and the machine starts in 48 BASIC.
  uint8_t rom128[2][ROM_SIZE] = {};
  bool has_rom128 = false;
  Paging paging = {};
  // 128K only: the RAM banks. The ones on show in memory[] (5 at 0x4000, 2 at 0x8000 and the
  // paged bank at 0xC000) live there and their copy here is stale; bank_data() finds the live one.
  uint8_t banks[RAM_BANKS][BANK_SIZE] = {};
  CpuState cpu = {};
  PcWatch pc_watch = {};

  // ULA outputs and inputs.
  uint8_t key_matrix[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // active-low half-rows
  uint8_t border_colour = 0;  // 0..7
  int32_t ula_write_t = 0;    // frame T-state at the end of the I/O cycle of the last write to the ULA
  uint8_t ear_out = 0;        // 0 or 1
  uint8_t mic_out = 0;        // 0 or 1, inverse of bit 3 of the last ULA write
  uint8_t tape_in = 0;        // 0 or 1; bit 6 of a keyboard read is 0 while it is 1
  uint8_t instant_load = 1;   // the ROM's loader takes standard tape blocks at once, without the signal
  // Delay loops and a loader's edge-waiting loop run forward at once, to the same state (off only
  // to show that they change nothing); forward_passes counts the passes so made.
  uint8_t loops_forward = 1;
  uint64_t forward_passes = 0;
  uint8_t kempston = 0;       // joystick interface: KEMPSTON_* bits, set while held (active high)
  KeyScriptState key_script;  // keys pressed frame by frame from a queue

  // Frame scheduler.
  uint8_t frame_count = 0;  // bit 4 is the flash phase

  VideoState video = {};
  AyState ay = {};  // the registers as the processor wrote them; the generator as last mixed
  SoundState sound = {};
  TapeDeck deck;
  TapeMedia tape;  // the tape in the deck: its bytes and block list

  // Two machines are equal when every byte of their state is: a copy is a snapshot.
  bool operator==(const Machine&) const = default;
};
