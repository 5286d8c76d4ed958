// The audio queue: eight one-frame buffers cycling between the emulator and the wave device,

#pragma once
#include <cstdint>

#include "shell/audio_state.h"

void audio_open();
int audio_find_free();        // lowest slot not queued, or -1
void audio_submit(int index); // negative: nothing
// The device's completion callback; may run on the device's own thread.
void audio_done(AudioHeader* finished);
void audio_close();
// Silences a frame's samples for mute: faded out over the frame when the sound goes off, zero
// while it stays off, faded in when it comes back, untouched while it stays on.
void audio_fade(int16_t* samples, bool was_off, bool off);
