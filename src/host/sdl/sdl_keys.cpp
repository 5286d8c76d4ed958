// SDL key symbols as the Windows virtual-key codes that the shell's key map and function keys
// expect. Letters and digits follow the keyboard layout, as virtual keys do.
#include "host/host.h"
#include "host/sdl/sdl_host.h"

uint32_t sdl_virtual_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_CODE_F1 + static_cast<uint32_t>(key - SDLK_F1);
  switch (key) {
    case SDLK_BACKSPACE: return VK_CODE_BACK;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_CODE_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_CODE_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CODE_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_CODE_MENU;
    case SDLK_ESCAPE: return VK_CODE_ESCAPE;
    case SDLK_SPACE: return VK_CODE_SPACE;
    case SDLK_LEFT: return VK_CODE_LEFT;
    case SDLK_UP: return VK_CODE_UP;
    case SDLK_RIGHT: return VK_CODE_RIGHT;
    case SDLK_DOWN: return VK_CODE_DOWN;
    case SDLK_COMMA: return VK_CODE_COMMA;
    case SDLK_PERIOD: return VK_CODE_PERIOD;
    default: return 0;
  }
}
