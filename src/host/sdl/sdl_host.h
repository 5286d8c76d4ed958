// What the SDL2 backend's files share among themselves (not part of the host layer).
#pragma once
#include <SDL.h>

#include <cstdint>

// The Windows virtual-key code for an SDL key, or 0 for a key the emulator has no use for.
uint32_t sdl_virtual_key(SDL_Keycode key);

// Waits for the next SDL event or timer tick and dispatches it: events as window messages to
// window_proc, ticks to frame_timer. False once the program is to end (nothing dispatched).
bool sdl_pump_event();
