// The machine's sound: the beeper's EAR and MIC levels mixed with the AY chip into one sample,
// twice a line, 624 samples a frame.
#pragma once
#include <cstdint>

struct Machine;

inline constexpr int SAMPLE_RATE = 31200;
inline constexpr int SAMPLES_PER_FRAME = 624;

// ay_sample() + 2000 * (4 * ear_out + mic_out); moves the AY on by one sample period.
int16_t audio_mix_sample(Machine& m);
