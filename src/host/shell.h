// The platform-neutral host shell: start-up and the message loop, pause state and titles,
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

// Start-up, message loop and shutdown. argv[1], if present, names a file to open. Returns 0.
int app_main(int argc, char** argv);

// The 10 ms tick: runs the frames due since last_tick, presents once, writes the title.
void frame_timer(uint32_t now);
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
