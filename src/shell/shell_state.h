// The host shell's own state: run and pause flags, pacing clock, title, typing and paste.
#pragma once
#include <cstdint>

#include "machine/machine.h"
#include "media/inflate.h"
#include "shell/audio_state.h"

struct ShellState {
  int32_t running = 1;       // the message loop runs while set
  int32_t paused = 0;        // nonzero: frame timer does nothing
  int32_t help_shown = 0;    // framebuffer holds the help picture
  uint32_t last_tick = 0;    // ms up to which frames have been run
  uint32_t next_title_tick = 0;
  int32_t fps_count = 0;     // pictures presented since the title was last written
  char title_text[32] = "tollvane (00 fps)";
  uint64_t pace_remainder = 0;  // the part of a millisecond the frame clock is past last_tick
  char drop_path[256] = {};
  // The ROM in use, named in the title for a while after start-up and on the help picture.
  char rom_label[64] = {};
  char rom128_label[64] = {};   // the 128K's ROMs, when found
  uint8_t rom_title_shown = 0;  // the title names the ROM until rom_title_until
  uint32_t rom_title_until = 0;

  // Desktop extras: sound off, fast-forward, fullscreen and the pasted text being typed.
  uint8_t muted = 0;
  uint8_t fast = 0;             // F12 held: frames run as fast as the host allows
  uint8_t fullscreen = 0;
  uint8_t pasting = 0;          // the key script is typing pasted text
  uint32_t paste_length = 0;
  uint32_t paste_offset = 0;    // bytes of paste_text handed to the key script so far
  char paste_text[16384] = {};
  uint8_t sound_was_off = 0;    // the last frame's sound was muted (for the fade in and out)
  int32_t audio_depth_average = -1;  // the wave device's backlog in samples, smoothed; -1 unknown

  // Host keys as the shell follows them.
  uint8_t shift_held = 0;
  uint8_t ctrl_held = 0;
  uint8_t alt_held = 0;
  uint8_t command_held = 0;     // the Windows or Command key
  uint8_t shifts_masked = 0;    // CAPS and SYMBOL SHIFT belong to typed keys, not the host
  uint8_t kempston_pad = 0;     // joystick bits from game controllers
  uint8_t kempston_pad_held_over = 0;  // pad bits pressed since the last frame began
  uint8_t kempston_keypad = 0;  // joystick bits from the numeric keypad
  uint32_t last_down_vk = 0;    // the key whose character a text message is
  uint8_t char_awaits_key = 0;  // a character came while Shift or Ctrl was the last key down
  // The Spectrum keys of a character typed while the program reads the keys itself, held until
  // its host key goes up.
  uint32_t typed_vk = 0;
  uint8_t typed_keys[3] = {};
  uint8_t typed_count = 0;
  uint8_t typed_tap = 0;        // its host key went up (or it had none): held for one frame
  uint8_t typed_fresh = 0;      // its keys went down since the last frame began
  // Host keys (one bit per virtual-key code) that went down since the last frame began, and
  // releases held back so that each of those is seen by one whole frame.
  uint32_t keys_fresh[8] = {};
  uint32_t keys_release_due[8] = {};
  uint32_t keys_direct[8] = {};  // host keys down straight on the matrix (not as typed strokes)
};

// The program's one machine and the shell's own state beside it. The shell, the backends and the
// runner work on this machine; the core takes whichever machine it is given.
struct App {
  Machine machine;
  ShellState shell;
  AudioState audio;
  // Compressed data inside opened files, inflated by the web page's browser (see inflate.h);
  // stays empty where the program inflates with zlib.
  InflateJobs inflate_jobs;
};

extern App app;
// The shell's machine.
inline Machine& machine = app.machine;
