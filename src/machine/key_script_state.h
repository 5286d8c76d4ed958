// The keyboard script's share of the machine-state block: a queue of timed key strokes that the
// scheduler plays onto the keyboard matrix one frame at a time, and who reads the keyboard.
#pragma once
#include <cstdint>

#include "machine/key_text.h"

inline constexpr uint16_t KEY_SCRIPT_CAPACITY = 4096;

struct KeyStep {
  KeyChord chord;      // no keys: a pause
  uint8_t typed;       // a typed character: first waits for the ROM to take the previous one
  uint8_t let_go;      // its holder has let go: it ends once its hold is over
  uint16_t hold;       // frames the chord is held at least
  uint16_t gap;        // frames with the chord released afterwards
  uint32_t holder;     // nonzero: held on after hold until key_script_let_go(holder)
  uint8_t until_rom = 0;  // a KeyRom (key_script.h): a pause until that ROM reads the keys (hold: frames in a
                          // row; gap: the most frames to wait before the rest is dropped)

  bool operator==(const KeyStep&) const = default;
};

struct KeyScriptState {
  KeyStep steps[KEY_SCRIPT_CAPACITY];
  uint16_t head = 0;    // the step being played
  uint16_t count = 0;   // steps queued, the one being played included
  uint8_t phase = 0;    // see key_script.cpp
  uint16_t frames_left = 0;
  uint16_t start_up_left = 0;  // frames until the ROM, started by a reset, takes typed keys
  uint8_t key_taken_before = 0;  // the ROM had taken every key when the last typed chord went down
  uint8_t rest_left[8][5] = {};  // frames each key must still stay up to count as a new stroke
  // Keyboard reads this frame by code in the ROM and by the program's own code, and what the
  // last frames with reads showed: nonzero while only the ROM reads the keys.
  uint32_t rom_reads = 0;
  uint32_t program_reads = 0;
  uint8_t rom_reads_keys = 0;
  // Frames in a row up to the last in which only the ROM read the keys, with the same ROM paged
  // at their ends (rom_key_rom: 0 the 128 editor's ROM, 1 48 BASIC).
  uint16_t rom_key_frames = 0;
  uint8_t rom_key_rom = 0;

  bool operator==(const KeyScriptState&) const = default;
};
