// The Win32 backend's own handles: the one window, its device context and the module, shared by
// the files of this folder only. Nothing of the emulated machine lives here.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

struct Win32Host {
  HINSTANCE instance = nullptr;
  HWND main_window = nullptr;
  HDC window_dc = nullptr;  // taken once when the window is made, held until it goes
  // Set while an error box is up. Its modal loop still dispatches our timer ticks and drops;
  // neither may run frames or open a file inside the loader that is showing the error.
  bool modal = false;
  // Fullscreen: the window's place and style from before, to go back to.
  bool fullscreen = false;
  WINDOWPLACEMENT placement{};
  LONG style = 0;
};

extern Win32Host win32_host;

// The class name, also the window's first title.
inline constexpr char WIN32_CLASS_NAME[] = "tollvane";

// The UTF-8 form of length UTF-16 units of wide, or of all of it up to its NUL when length is
// -1; empty when Windows cannot convert it.
std::string win32_utf8(const wchar_t* wide, int length = -1);

// Waits for the next message of the window and dispatches it (timer ticks included). False when
// the quit message came or the window is gone.
bool win32_pump_message();

// Game controllers through winmm's joystick functions (joysticks.cpp), polled at every tick.
// Returns true and the Kempston bits all of them hold when those changed.
bool win32_poll_joysticks(DWORD now, uint32_t& bits);
