// The sound's share of the machine-state block: the beeper and AY writes the processor made in
// this frame, with their T-states, waiting to be mixed, and the frame's samples made so far.
#pragma once
#include <cstdint>

inline constexpr int SAMPLE_RATE = 31200;
inline constexpr int SAMPLES_PER_FRAME = 624;
// Room for the writes of a few hundred T-states at the least; when either list fills, the
// samples up to the present are made and the list emptied.
inline constexpr int SOUND_EVENTS = 128;

// The beeper's level from T-state t on: 4 x EAR + MIC; old is the level before it, so the level
// the sound last heard can be worked back from the ULA's outputs.
struct BeeperEvent {
  int32_t t;
  uint8_t level;
  uint8_t old;

  bool operator==(const BeeperEvent&) const = default;
};

// An AY register write, timed by the T-state at which its OUT instruction began; old is the
// register's value before it, so the register file the sound hears can be worked back from the
// chip's own.
struct AyEvent {
  int32_t t;
  uint8_t reg;
  uint8_t value;
  uint8_t old;

  bool operator==(const AyEvent&) const = default;
};

struct SoundState {
  BeeperEvent beeper[SOUND_EVENTS];
  AyEvent ay[SOUND_EVENTS];
  uint16_t beeper_count;
  uint16_t ay_count;
  uint8_t making;        // this frame has a sample buffer
  int16_t slot;          // the next sample to make, 0..SAMPLES_PER_FRAME
  int16_t samples[SAMPLES_PER_FRAME];

  bool operator==(const SoundState&) const = default;
};
