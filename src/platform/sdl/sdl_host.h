// What the SDL2 backend's files share among themselves (not part of the host layer).
#pragma once
#include <SDL.h>

#include <cstdint>

// The Windows virtual-key code for an SDL key, or 0 for a key the emulator has no use for.
uint32_t sdl_virtual_key(SDL_Keycode key, SDL_Scancode code);

// Waits for the next SDL event or timer tick and dispatches it: events as window messages to
// window_proc, ticks to frame_timer. False once the program is to end (nothing dispatched).
bool sdl_pump_event();

// Game controllers (sdl_pads.cpp): opened as they are plugged in, closed as they go. Returns
// true and the Kempston bits all of them hold together when an event changed them.
bool sdl_pad_event(const SDL_Event& event, uint32_t& bits);
