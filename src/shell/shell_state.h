// The host shell's own state: run and pause flags, pacing clock, title, typing and paste.
#pragma once
#include <cstdint>

#include "machine/machine.h"
#include "media/inflate.h"
#include "shell/audio_state.h"

// The ROM keeps the last keys it saw in two slots, and a key keeps its slot until it has been up
// for five frame interrupts; coming back sooner, it counts as still held down rather than as a
// new stroke. A key has rested when it has been up this long (a frame to spare).
inline constexpr uint8_t KEY_REST_FRAMES = 6;

enum HeldBackKind : uint8_t { HELD_KEY_DOWN, HELD_KEY_UP, HELD_CHAR };

struct ShellState {
  int32_t running = 1;       // the message loop runs while set
  int32_t paused = 0;        // nonzero: frame timer does nothing
  int32_t help_shown = 0;    // framebuffer holds the help picture
  uint32_t last_tick = 0;    // ms up to which frames have been run
  uint32_t next_title_tick = 0;
  int32_t fps_count = 0;     // pictures presented since the title was last written
  char title_text[24] = "tollvane (00 fps)";
  char drop_path[256] = {};
  // The ROM in use, named in the title for a while after start-up and on the help picture.
  char rom_label[64] = {};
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
  uint8_t shifts_masked = 0;    // CAPS and SYMBOL SHIFT belong to a typed character, not the host
  // Shift and Ctrl as the emulated keyboard has had them: behind the keys above while key
  // messages are held back (see held_back).
  uint8_t caps_key_held = 0;
  uint8_t symbol_key_held = 0;
  uint8_t kempston_pad = 0;     // joystick bits from game controllers
  uint8_t kempston_pad_held_over = 0;  // pad bits pressed since the last frame began
  uint8_t kempston_keypad = 0;  // joystick bits from the numeric keypad
  uint32_t last_down_vk = 0;    // the key whose character a text message is
  // The Spectrum keys of a typed character, held until its host key goes up.
  uint32_t typed_vk = 0;
  uint8_t typed_keys[3] = {};
  uint8_t typed_count = 0;
  // A typed character whose key the ROM saw a moment ago waits this many more frames before its
  // keys go down (the ROM would take the key coming back so soon as the old one held down).
  uint8_t typed_wait = 0;
  uint8_t typed_tap = 0;        // its host key went up meanwhile: it is held for one frame
  uint8_t typed_fresh = 0;      // its keys went down since the last frame began
  uint8_t key_rest_left[8][5] = {};  // frames each Spectrum key must still be up to count as rested
  // Host key messages that came while a typed character waited, played in their order once it
  // has been typed, one key stroke every few frames.
  struct HeldBackKey {
    uint8_t kind;     // HELD_KEY_DOWN, HELD_KEY_UP or HELD_CHAR
    uint32_t value;   // virtual-key code or code point
  };
  HeldBackKey held_back[256] = {};
  uint16_t held_back_head = 0;
  uint16_t held_back_count = 0;
  uint8_t held_back_rest = 0;   // frames before the next held-back key stroke may go down
  // Host keys (one bit per virtual-key code) that went down since the last frame began, and
  // releases held back so that each of those is seen by one whole frame.
  uint32_t keys_fresh[8] = {};
  uint32_t keys_release_due[8] = {};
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
