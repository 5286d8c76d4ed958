// The platform-neutral host shell: start-up and shutdown, pause state and titles,
// presentation, pacing, window messages with the function keys, host key mapping, help screen.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t FRAME_MS = 20;              // one emulated frame at 50 Hz
inline constexpr uint32_t FRAME_TIMER_ID = 4919;      // 0x1337
inline constexpr uint32_t FRAME_TIMER_PERIOD_MS = 10;
inline constexpr uint32_t TITLE_PERIOD_MS = 1000;     // frame-rate title rewritten once a second
inline constexpr uint32_t MAX_CATCH_UP_FRAMES = 50;   // at most one second of frames per tick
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

// One window message (host message numbers, see host.h). Returns true when the platform's
// default processing should follow, false when the message was consumed.
bool window_proc(uint32_t message, uintptr_t wparam);
// A host virtual-key code going down (value 0x00) or up (0xFF) onto the emulated keyboard.
void map_host_key(uint32_t vk, uint8_t value);

// Pauses and shows the help picture.
void show_help();
// Decodes a help-picture stream into out, never more than capacity pixels and never past the
// stream's end. Returns the number of pixels written.
size_t help_decode(const uint8_t* stream, size_t stream_size, uint8_t* out, size_t capacity);
extern const uint8_t help_image[];
extern const size_t help_image_size;

// Splits a command line in place: spaces separate, double quotes group. Records at most
// COMMAND_LINE_MAX_ARGS pointers into line in argv and returns how many.
int split_command_line(char* line, char** argv);
