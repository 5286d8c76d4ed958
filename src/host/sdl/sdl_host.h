// What the SDL2 backend's files share among themselves (not part of the host layer).
#pragma once
#include <SDL.h>

#include <cstdint>

// The Windows virtual-key code for an SDL key, or 0 for a key the emulator has no use for.
uint32_t sdl_virtual_key(SDL_Keycode key);
