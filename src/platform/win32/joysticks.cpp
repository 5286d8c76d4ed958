// Game controllers on Windows through winmm's joystick functions (no extra DLL): the stick or
// the point-of-view hat are the directions, the first four buttons fire. Polled at every tick;
// a controller that does not answer is asked again only once a second, so that one plugged in
// later is found without the cost of asking an empty port every 10 ms.
#include "platform/win32/win32.h"  // <windows.h> first: the multimedia header builds on it

#include <mmsystem.h>

#include "machine/ports.h"

namespace {

constexpr UINT MAX_JOYSTICKS = 2;
constexpr DWORD RETRY_MS = 1000;
constexpr DWORD CENTRE = 32767;
constexpr DWORD DEAD_ZONE = 16000;  // about half way out on a 0..65535 axis

struct Joysticks {
  DWORD next_try[MAX_JOYSTICKS] = {};
  uint32_t bits = 0;
};

Joysticks joysticks;

uint32_t joystick_bits(const JOYINFOEX& info) {
  uint32_t bits = 0;
  if (info.dwXpos > CENTRE + DEAD_ZONE) bits |= KEMPSTON_RIGHT;
  if (info.dwXpos < CENTRE - DEAD_ZONE) bits |= KEMPSTON_LEFT;
  if (info.dwYpos > CENTRE + DEAD_ZONE) bits |= KEMPSTON_DOWN;
  if (info.dwYpos < CENTRE - DEAD_ZONE) bits |= KEMPSTON_UP;
  // The hat in hundredths of a degree clockwise from up; JOY_POVCENTERED when let go.
  const DWORD pov = info.dwPOV;
  if (pov != JOY_POVCENTERED && pov < 36000) {
    if (pov > 0 && pov < 18000) bits |= KEMPSTON_RIGHT;
    if (pov > 18000) bits |= KEMPSTON_LEFT;
    if (pov > 9000 && pov < 27000) bits |= KEMPSTON_DOWN;
    if (pov < 9000 || pov > 27000) bits |= KEMPSTON_UP;
  }
  if (info.dwButtons & 0x0F) bits |= KEMPSTON_FIRE;
  return bits;
}

}  // namespace

bool win32_poll_joysticks(DWORD now, uint32_t& bits) {
  uint32_t held = 0;
  for (UINT id = 0; id < MAX_JOYSTICKS; ++id) {
    if (static_cast<LONG>(now - joysticks.next_try[id]) < 0) continue;
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (joyGetPosEx(id, &info) == JOYERR_NOERROR) {
      held |= joystick_bits(info);
    } else {
      joysticks.next_try[id] = now + RETRY_MS;
    }
  }
  if (held == joysticks.bits) return false;
  joysticks.bits = held;
  bits = held;
  return true;
}
