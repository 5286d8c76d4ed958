// The host layer: the few platform services the emulator needs. Each program links exactly one
// backend (headless, SDL2 or Win32) that implements them.
#pragma once
#include <cstdint>

#include "sound/audio_state.h"

// The window.
void host_set_title(const char* text);
// Stretch the 320 x 240 framebuffer (palette indices) over the whole client area.
void host_present();
// A modal error box titled "Error" with the error icon; headless, "Error: <text>" on stderr.
void host_error_box(const char* text);
// Milliseconds from a fixed point; wraps at 32 bits.
uint32_t host_ticks();

// The wave device: 31200 Hz, mono, 16-bit. Opening may fail; then every later call is a no-op.
// The completion callback may be called on another thread once a written buffer has played.
using HostAudioDone = void (*)(AudioHeader* finished);
bool host_audio_open(HostAudioDone done);
void host_audio_prepare(AudioHeader* header);
void host_audio_write(AudioHeader* header);
void host_audio_unprepare(AudioHeader* header);
void host_audio_close();
