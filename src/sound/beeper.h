// The machine's sound: the beeper's EAR and MIC levels mixed with the AY chip into one sample,
// 624 samples a frame (twice a line on the 48K), 31,200 a second of emulated time.
#pragma once
#include <cstdint>

struct Machine;

inline constexpr int SAMPLE_RATE = 31200;
inline constexpr int SAMPLES_PER_FRAME = 624;

// ay_sample() + 2000 * (4 * ear_out + mic_out); moves the AY on by the slot's T-states (112 on
// the 48K; 113 or 114 on the 128K, whose 70,908 T-state frame also makes 624 samples).
int16_t audio_mix_sample(Machine& m, int32_t slot_cycles = 112);
