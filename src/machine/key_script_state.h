// The keyboard script's share of the machine-state block: a queue of timed key strokes that the
// scheduler plays onto the keyboard matrix one frame at a time.
#pragma once
#include <cstdint>

#include "machine/key_text.h"

inline constexpr uint16_t KEY_SCRIPT_CAPACITY = 4096;

struct KeyStep {
  KeyChord chord;      // no keys: a pause
  uint8_t typed;       // a typed character: first waits for the ROM to take the previous one
  uint16_t hold;       // frames the chord is held
  uint16_t gap;        // frames with the chord released afterwards

  bool operator==(const KeyStep&) const = default;
};

struct KeyScriptState {
  KeyStep steps[KEY_SCRIPT_CAPACITY];
  uint16_t head = 0;    // the step being played
  uint16_t count = 0;   // steps queued, the one being played included
  uint8_t phase = 0;    // see key_script.cpp
  uint16_t frames_left = 0;
  uint16_t start_up_left = 0;  // frames until the ROM, started by a reset, takes typed keys

  bool operator==(const KeyScriptState&) const = default;
};
