// The machine's sound: the beeper's EAR and MIC levels mixed with the AY chip into one sample,
// 624 samples a frame (twice a line on the 48K), 31,200 a second of emulated time.
//
// The processor's writes to the beeper and the AY are recorded with their T-states as they are
// made and mixed into samples later: at the frame's end, when a list of writes fills, or when
// the frame stops early at a watched address. Each sample covers one slot of the frame: 112
// T-states on the 48K, 113 or 114 on the 128K (its 70,908 T-states spread over the 624 slots by
// a running remainder). The beeper's part is its level averaged over the slot's T-states; the AY
// takes each register write from the start of the slot in which its OUT instruction began.
#pragma once
#include <cstdint>

#include "sound/sound_state.h"

struct Machine;

// ay_sample() + 2000 * (4 * ear_out + mic_out) from the levels standing now; moves the AY on by
// slot_cycles T-states.
int16_t audio_mix_sample(Machine& m, int32_t slot_cycles = 112);

// A write to port 0xFE: sets the ULA's EAR and MIC outputs, the beeper's level from the
// processor's clock on.
void sound_beeper_write(Machine& m, uint8_t ear, uint8_t mic);
// A write to the AY's selected register by an OUT instruction that began at T-state began.
void sound_ay_write(Machine& m, int32_t began, uint8_t value);

// Frame start: whether this frame's samples are wanted. Without them the writes still reach the
// registers and levels, but no sample is made and the AY's generator stands still.
void sound_frame_start(Machine& m, bool making);
// Makes every sample whose slot has ended by T-state t; samples (may be null) gets the frame's
// samples made so far.
void sound_mix_until(Machine& m, int32_t t, int16_t* samples);
// Makes the rest of the frame's samples into samples (may be null) and starts the next frame's
// list; called before the frame clock is wound back.
void sound_frame_end(Machine& m, int16_t* samples);
// Forgets the writes not yet mixed (a machine reset, which sets the outputs itself).
void sound_reset(Machine& m);
