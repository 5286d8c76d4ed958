// The host layer: the few platform services the emulator needs. Each program links exactly one
// backend (headless, SDL2 or Win32) that implements them.
#pragma once
#include <cstdint>
#include <string>

#include "shell/audio_state.h"

// What happens to the window, as the shell's window_proc sees it; each backend translates its
// own events into these. With each comes one word of detail, wparam.
enum class ShellMessage : uint8_t {
  none,          // nothing for the shell
  destroy,       // the window is being destroyed
  paint,         // the client area needs repainting
  close,         // the user closed the window
  quit,          // the application is asked to end
  key_down,      // wparam: virtual-key code
  key_up,        // wparam: virtual-key code
  // wparam: the Unicode code point a key press typed, after the key-down that typed it; the
  // key's own layout decides the character. Control characters are not sent.
  char_typed,
  sys_key_down,  // a key with Alt held, or F10
  sys_key_up,
  drop_files,    // wparam: drop handle (host_drop_*)
  // wparam: the Kempston bits (machine/ports.h) that all game controllers together hold now;
  // sent whenever they change, and 0 when a controller is unplugged.
  pad,
};

// Host virtual-key codes (the Windows ones) that the shell gives a meaning.
inline constexpr uint32_t VK_CODE_BACK = 0x08;
inline constexpr uint32_t VK_CODE_RETURN = 0x0D;
inline constexpr uint32_t VK_CODE_SHIFT = 0x10;
inline constexpr uint32_t VK_CODE_CONTROL = 0x11;
inline constexpr uint32_t VK_CODE_MENU = 0x12;  // Alt
inline constexpr uint32_t VK_CODE_ESCAPE = 0x1B;
inline constexpr uint32_t VK_CODE_SPACE = 0x20;
inline constexpr uint32_t VK_CODE_LEFT = 0x25;
inline constexpr uint32_t VK_CODE_UP = 0x26;
inline constexpr uint32_t VK_CODE_RIGHT = 0x27;
inline constexpr uint32_t VK_CODE_DOWN = 0x28;
inline constexpr uint32_t VK_CODE_INSERT = 0x2D;
inline constexpr uint32_t VK_CODE_COMMAND = 0x5B;  // the Windows key; Command on a Mac
inline constexpr uint32_t VK_CODE_NUMPAD0 = 0x60;  // keypad 0..9 are 0x60..0x69, whatever NumLock
inline constexpr uint32_t VK_CODE_F1 = 0x70;  // F1..F12 are 0x70..0x7B
inline constexpr uint32_t VK_CODE_F2 = 0x71;
inline constexpr uint32_t VK_CODE_F3 = 0x72;
inline constexpr uint32_t VK_CODE_F4 = 0x73;
inline constexpr uint32_t VK_CODE_F5 = 0x74;
inline constexpr uint32_t VK_CODE_F6 = 0x75;
inline constexpr uint32_t VK_CODE_F7 = 0x76;
inline constexpr uint32_t VK_CODE_F8 = 0x77;
inline constexpr uint32_t VK_CODE_F9 = 0x78;
inline constexpr uint32_t VK_CODE_F10 = 0x79;
inline constexpr uint32_t VK_CODE_F11 = 0x7A;
inline constexpr uint32_t VK_CODE_F12 = 0x7B;
inline constexpr uint32_t VK_CODE_COMMA = 0xBC;
inline constexpr uint32_t VK_CODE_PERIOD = 0xBE;

// The window. The backend owns the window handle, its drawing context, the drop registration and
// its own event loop, which runs the shell's steps (shell.h); the shell only calls these.
//
// Create the one window: title as given, a resizable client area of client_width x
// client_height, accepting dropped files, shown. Returns false when no window can be had.
bool host_window_create(const char* title, int client_width, int client_height);
// Start the periodic timer: every period_ms the backend's loop calls frame_timer(now), between
// messages, with now the host_ticks() clock. A late tick comes once, not once for every period
// missed: frame_timer works out what is due.
void host_timer_start(uint32_t id, uint32_t period_ms);
// Ask the backend's loop to end (on Windows, PostQuitMessage).
void host_post_quit();
// For ShellMessage::drop_files: copy the path of the first dropped file into buffer (capacity bytes,
// always NUL-terminated). A path that does not fit is never cut short: the buffer is left empty
// and the result is false. host_drop_finish then releases the drop.
bool host_drop_query(uintptr_t drop, char* buffer, uint32_t capacity);
void host_drop_finish(uintptr_t drop);
// Release the drawing context, stop accepting drops and destroy the window.
void host_window_destroy();

// The window.
void host_set_title(const char* text);
// Stretch the 320 x 240 framebuffer (palette indices) over the whole client area.
void host_present();
// A modal error box titled "Error" with the error icon; headless, "Error: <text>" on stderr.
void host_error_box(const char* text);
// Milliseconds from a fixed point; wraps at 32 bits.
uint32_t host_ticks();
// Fill the screen with the window (the picture keeps its 4:3 shape, with black bars) or bring
// it back at the size it had.
void host_set_fullscreen(bool on);
// The clipboard's text as UTF-8; false when it holds none.
bool host_clipboard_text(std::string& text);

// The wave device: 31200 Hz, mono, 16-bit. Opening may fail; then every later call is a no-op.
// The completion callback may be called on another thread once a written buffer has played.
using HostAudioDone = void (*)(AudioHeader* finished);
bool host_audio_open(HostAudioDone done);
void host_audio_prepare(AudioHeader* header);
void host_audio_write(AudioHeader* header);
void host_audio_unprepare(AudioHeader* header);
void host_audio_close();
// Samples written and not yet played, or -1 when the device cannot tell. The pacing steers the
// frame rate by it so that the emulation keeps to the sound card's clock.
int32_t host_audio_backlog();
