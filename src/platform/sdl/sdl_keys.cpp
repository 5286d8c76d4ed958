// SDL key symbols as the Windows virtual-key codes that the shell's key map and function keys
// expect. Letters and digits follow the keyboard layout, as virtual keys do; the keypad keeps
// its codes whatever NumLock says.
#include "shell/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

// Keys the shell knows by position rather than by what they type: the keypad (a joystick) and
// the punctuation keys, whose own code only lets the shell match a key's release to its press.
uint32_t virtual_key_by_position(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return VK_CODE_NUMPAD0 + 1 + static_cast<uint32_t>(code - SDL_SCANCODE_KP_1);
  switch (code) {
    case SDL_SCANCODE_KP_0: return VK_CODE_NUMPAD0;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    default: return 0;
  }
}

}  // namespace

uint32_t sdl_virtual_key(SDL_Keycode key, SDL_Scancode code) {
  if (uint32_t vk = virtual_key_by_position(code)) return vk;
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
    case SDLK_INSERT: return VK_CODE_INSERT;
    case SDLK_LGUI:
    case SDLK_RGUI: return VK_CODE_COMMAND;
    // Any other key that types something still needs a code of its own for its release.
    default: return key >= 0x21 && key < SDLK_SCANCODE_MASK ? 0xE9 : 0;
  }
}
