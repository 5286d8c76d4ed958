// The platform-neutral host shell: start-up and shutdown, pause state and titles,
// presentation, pacing, window messages with the function keys, host key mapping, help screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/model.h"

#include "shell/host.h"

inline constexpr uint32_t FRAME_MS = 20;              // one emulated frame of the 48K at 50 Hz
inline constexpr uint32_t FRAME_TIMER_ID = 4919;      // 0x1337
inline constexpr uint32_t FRAME_TIMER_PERIOD_MS = 10;
inline constexpr uint32_t TITLE_PERIOD_MS = 1000;     // frame-rate title rewritten once a second
inline constexpr uint32_t ROM_TITLE_MS = 3000;        // the ROM's name in the title after start-up
inline constexpr uint32_t MAX_CATCH_UP_FRAMES = 50;   // at most one second of frames per tick
inline constexpr uint32_t FAST_TICK_BUDGET_MS = 8;    // fast-forward: frames per tick for this long
inline constexpr uint32_t FAST_MAX_FRAMES = 100;      // and never more than these
// The wave device's backlog the pacing steers for (samples), and how far it may stray before
// the clock is nudged by a millisecond a tick.
inline constexpr int32_t AUDIO_BACKLOG_TARGET = 1700;
inline constexpr int32_t AUDIO_BACKLOG_BAND = 150;
inline constexpr int WINDOW_CLIENT_WIDTH = 640;       // twice the 320 x 240 picture at first
inline constexpr int WINDOW_CLIENT_HEIGHT = 480;
inline constexpr int COMMAND_LINE_MAX_ARGS = 5;

// The program in three steps. No step waits: each backend drives them from its own event loop
// (a message loop, SDL's event queue, the browser's callbacks).
//
// Start-up: the window, the machine (reset, then the file argv[1] names, if present), the wave
// device, the pacing clock and the 10 ms timer. False when no window can be had; then nothing
// else has been started and app_shutdown is not called.
bool app_start(int argc, char** argv);
// Put the machine and the shell back into their program-start state (tests use this between cases).
void app_clear();
// While this holds, the backend hands every window message to window_proc and every timer tick
// to frame_timer, one at a time on one thread. It turns false on close, quit and F10; the
// backend then stops dispatching and calls app_shutdown.
bool app_running();
// Closes the wave device, then the window.
void app_shutdown();

inline constexpr uint32_t LOADING_BATCH_MS = 100;          // wall time of one batch of tape frames
inline constexpr uint32_t LOADING_BATCH_MAX_FRAMES = 2500; // at most this many frames a batch

// The 10 ms tick: runs the frames due since last_tick, presents once, writes the title. While the
// tape deck plays, it runs one loading batch instead.
void frame_timer(uint32_t now);
// One batch of unpaced frames while the deck plays, then the picture and "tollvane (Loading N%)";
// once the deck stops, the title of the pause state and any error the deck met.
void loading_batch();
// The deck has stopped: title and pacing clock back to normal, then any error it met is shown.
void loading_finished();
// Shows an error the deck met, if any.
void loading_report();
// Nonzero pauses ("tollvane (Paused)"); zero resumes ("tollvane") and restarts the clock.
void set_paused(int p);
// Puts the framebuffer on the screen, stretched over the whole client area.
void present();
// Names the ROM in use: "tollvane (NAME)" as the title for ROM_TITLE_MS (unless a tape is
// loading or the machine is paused, whose titles come first), and on the help picture.
void shell_show_rom(const char* name);

// One window message (host message numbers, see host.h). Returns true when the platform's
// default processing should follow, false when the message was consumed.
bool window_proc(ShellMessage message, uintptr_t wparam);
// A host virtual-key code going down (value 0x00) or up (0xFF) onto the emulated keyboard.
void map_host_key(uint32_t vk, uint8_t value);

// Host keys past the function keys (host_keys.cpp): the shell follows Shift, Ctrl, Alt and
// Command; a key-down or key-up goes to the emulated keyboard or the keypad's joystick: through
// the keyboard script's paced strokes while only the ROM reads the keys, else at once, where the
// release of a key that went down since the last frame began waits until a frame has run.
void shell_track_modifier(uint32_t vk, bool down);
void shell_key_down(uint32_t vk);
void shell_key_up(uint32_t vk);
// vk is the host key of the typed character whose keys are held down now.
bool shell_typed_key_held(uint32_t vk);
// Shift or Ctrl, which stand for CAPS SHIFT and SYMBOL SHIFT.
bool shell_is_shift_key(uint32_t vk);
// vk went down straight onto the matrix (the program was reading the keys itself) and is still
// down there.
bool shell_key_direct(uint32_t vk);
// Game controllers: the Kempston bits all of them hold now.
void shell_pad(uint32_t bits);
// After every emulated frame: held-back releases go through, the paste goes on.
void shell_frame_done();
// Releases every emulated key the host holds.
void shell_keys_let_go();
// CAPS and SYMBOL SHIFT follow the host's Shift and Ctrl, except while a typed character or
// the pasted text needs them free.
void shell_update_shift_mask();

// Typing (typing.cpp): a character the host keyboard typed, the clipboard pasted, Esc's stop.
void shell_text_char(uint32_t code_point);
void shell_paste();
void shell_paste_stop();
bool shell_typing_busy();
void shell_typing_frame_done();

// The desktop's own keys (desktop_keys.cpp): F4 mute, F11 and Alt+Enter fullscreen, F12 held
// for fast-forward, the paste keys. Return true when the key was theirs.
bool shell_desktop_key(uint32_t vk);
bool shell_desktop_key_up(uint32_t vk);
// The title for the state the program is in ("tollvane (Fast)", "(Typing)", "(Paused)" or
// the plain name until the next frame-rate title).
void shell_show_status();
// A state title is up that the frame-rate title must not replace.
bool shell_status_title_shown();

// Pauses and shows the help picture.
void show_help();
// Decodes a help-picture stream into out, never more than capacity pixels and never past the
// stream's end. Returns the number of pixels written.
size_t help_decode(const uint8_t* stream, size_t stream_size, uint8_t* out, size_t capacity);
// Writes "ROM: NAME" onto a 320 x 240 help picture in the ROM's own character set, in the free
// space under the notes at the top left; a name too long for it is cut short.
void help_draw_rom(uint8_t* picture, const char* name);
extern const uint8_t help_image[];
extern const size_t help_image_size;

// Splits a command line in place: spaces separate, double quotes group. Records at most
// COMMAND_LINE_MAX_ARGS pointers into line in argv and returns how many.
int split_command_line(char* line, char** argv);
// The models' side of the shell (models.cpp). The window title: "tollvane (STATE)" on the 48K,
// "tollvane 128K (STATE)" on the 128K; with no state, "tollvane", or "tollvane 128K" (with its
// ROMs) or "tollvane 128K (48 BASIC)" (without them).
std::string shell_title(const char* state);
void shell_set_title(const char* state);
// Gives the machine the 128K's ROMs: the file path names (--rom128), else the first found in the
// usual places. False only when the named file cannot be used; a file found by the search that
// cannot be used leaves error set and returns true (the 128K then runs 48 BASIC).
bool shell_find_rom128(const char* path, std::string& error);
// The same search in one folder only (the Windows program's own); true when they were found there.
bool shell_find_rom128_in_folder(const std::string& folder, std::string& error);
// The ROM the machine runs, for the user: the 128K's when it has them, else the 48K ROM's name.
const char* shell_rom_label();
// F3: the other model, reset, and the title that names it.
void shell_switch_model();
// Shift+F2: instant loading of standard tape blocks off and on, said in the title for a second.
void shell_toggle_instant_load();

// Options of the windowed programs: "--rom FILE", "--rom128 FILE", "--machine 48|128" and
// "--real-load" (tapes play their signal to the ROM's loader too, instead of loading at once).
struct ShellOptions {
  const char* rom = nullptr;
  const char* rom128 = nullptr;
  Model model = Model::Spectrum48;
  bool real_load = false;
};
// Takes the options out of the arguments, as take_rom_option does. False, with a message in
// error, for a --machine without 48 or 128 after it.
bool take_shell_options(int argc, char** argv, std::vector<char*>& rest, ShellOptions& options, std::string& error);

// Takes "--rom FILE" out of a program's arguments: returns FILE (nullptr when not given) and puts
// the other arguments, the program's name first and a null pointer last, into rest.
const char* take_rom_option(int argc, char** argv, std::vector<char*>& rest);
