// Where the tape deck stands within the block it plays (TapeDeck::phase): the deck walks through
// these in order for each block, and instant loading reads them to know what the loader would
// hear next.
#pragma once
#include <cstdint>

enum TapePhase : uint8_t {
  PHASE_START,         // about to start the block at deck.block
  PHASE_PILOT,
  PHASE_SYNC1,
  PHASE_SYNC2,
  PHASE_DATA,
  PHASE_TONE,
  PHASE_PULSES,
  PHASE_DIRECT,
  PHASE_CSW,
  PHASE_GENERALIZED_PILOT,
  PHASE_GENERALIZED_DATA,
  PHASE_KANSAS_PILOT,
  PHASE_KANSAS_DATA,
  PHASE_PAUSE,         // the block's signal is done: its pause, if any
  PHASE_PAUSE_LOW,     // the rest of a pause after its closing pulse
  PHASE_PAUSE_END,     // a pause has played: the gap before the next block
  PHASE_NEXT,          // on to the next block
  PHASE_CLOSE_LOW,     // stopping: the closing pulse has played, the input goes low
};
