// The one statically allocated machine-state block: every piece of mutable emulator state,
// one record per owner. Host handles (window, devices) live in the backends, never here.
#pragma once
#include <cstdint>

#include "cpu/cpu_state.h"
#include "host/shell_state.h"
#include "machine/key_script_state.h"
#include "media/media_state.h"
#include "sound/audio_state.h"
#include "sound/ay_state.h"
#include "video/video_state.h"

struct MachineState {
  uint8_t memory[65536];  // ROM copy at 0x0000, display at 0x4000, attributes at 0x5800
  CpuState cpu;
  PcWatch pc_watch;

  // ULA outputs and inputs.
  uint8_t key_matrix[8];  // active-low half-rows
  uint8_t border_colour;  // 0..7
  uint8_t ear_out;        // 0 or 1
  uint8_t mic_out;        // 0 or 1, inverse of bit 3 of the last ULA write
  uint8_t tape_in;        // 0 or 1; while the deck plays, bit 6 of a keyboard read is 0 while it is 1
  uint8_t kempston;       // joystick interface: KEMPSTON_* bits, set while held (active high)
  KeyScriptState key_script;  // keys pressed frame by frame from a queue

  // Frame scheduler.
  int32_t cycle_carry;        // overrun of the last cpu_execute, paid back by the next budget
  uint8_t frame_count;        // bit 4 is the flash phase

  VideoState video;
  AyState ay;
  AudioState audio;
  MediaState media;
  ShellState shell;
};

extern MachineState machine;

// Put the whole block back into its program-start state (tests use this between cases).
void machine_state_clear();
