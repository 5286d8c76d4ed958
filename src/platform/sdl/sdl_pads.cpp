// Game controllers through SDL's GameController API, as a Kempston joystick: the d-pad and the
// left stick are the directions, A, B, X and Y fire. Pads plugged in while the program runs are
// opened then; one pulled out lets go of whatever it held.
#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "machine/ports.h"

namespace {

constexpr int MAX_PADS = 8;
constexpr Sint16 STICK_THRESHOLD = 16000;  // about half way out

struct SdlPads {
  SDL_GameController* open[MAX_PADS] = {};
  uint32_t bits = 0;
};

SdlPads pads;

uint32_t pad_bits(SDL_GameController* pad) {
  auto button = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
  const Sint16 x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  const Sint16 y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  uint32_t bits = 0;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > STICK_THRESHOLD) bits |= KEMPSTON_RIGHT;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -STICK_THRESHOLD) bits |= KEMPSTON_LEFT;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > STICK_THRESHOLD) bits |= KEMPSTON_DOWN;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -STICK_THRESHOLD) bits |= KEMPSTON_UP;
  if (button(SDL_CONTROLLER_BUTTON_A) || button(SDL_CONTROLLER_BUTTON_B) || button(SDL_CONTROLLER_BUTTON_X) ||
      button(SDL_CONTROLLER_BUTTON_Y))
    bits |= KEMPSTON_FIRE;
  return bits;
}

void open_pad(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(device_index);
  if (!pad) return;
  for (SDL_GameController*& slot : pads.open) {
    if (slot == pad) return;  // already open: SDL hands out the same one again
  }
  for (SDL_GameController*& slot : pads.open) {
    if (!slot) {
      slot = pad;
      return;
    }
  }
  SDL_GameControllerClose(pad);  // more pads than anyone plays with
}

void close_pad(SDL_JoystickID id) {
  for (SDL_GameController*& slot : pads.open) {
    if (slot && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
      SDL_GameControllerClose(slot);
      slot = nullptr;
    }
  }
}

}  // namespace

bool sdl_pad_event(const SDL_Event& event, uint32_t& bits) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: open_pad(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: close_pad(event.cdevice.which); break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: break;
    default: return false;
  }
  uint32_t now = 0;
  for (SDL_GameController* pad : pads.open)
    if (pad) now |= pad_bits(pad);
  if (now == pads.bits) return false;
  pads.bits = now;
  bits = now;
  return true;
}
