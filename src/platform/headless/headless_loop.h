// The headless backend's window and message loop: no real window, a message queue that the
// driver (a test) fills with window messages, timer ticks, dropped files and checks of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/host.h"

struct HeadlessLoop {
  bool fail_window = false;     // host_window_create reports that no window can be had
  bool window_created = false;
  bool window_destroyed = false;
  std::string window_title;     // as given at creation
  int client_width = 0;
  int client_height = 0;
  bool timer_started = false;
  uint32_t timer_id = 0;
  uint32_t timer_period_ms = 0;
  bool quit_posted = false;
  int messages_pumped = 0;      // everything host_pump_message dispatched
  std::vector<std::string> drops_finished;  // first path of every drop released, in order
  // Called with the name of each host call as it happens: "window_create", "timer_start",
  // "post_quit", "window_destroy". Lets a test look at the machine at that moment.
  std::function<void(const std::string& call)> on_call;
};

HeadlessLoop& headless_loop();
// Forget the queue and everything recorded.
void headless_loop_reset();

// The backend's event loop, as a desktop program's main runs it: app_start, then
// headless_pump_message while app_running(), then app_shutdown. Returns 0, or 1 when
// app_start found no window.
int headless_run(int argc, char** argv);
// Dispatches the next queued item: window messages to window_proc, ticks to frame_timer. Returns
// false, dispatching nothing, once the queue is empty or after host_post_quit, as a platform's
// loop ends when the program is to end.
bool headless_pump_message();

// headless_pump_message takes these in order.
void headless_queue_message(ShellMessage message, uintptr_t wparam = 0);
// A timer tick: the clock host_ticks() reports becomes now, then frame_timer(now) runs if the
// timer has been started.
void headless_queue_tick(uint32_t now);
// Files dropped together onto the window.
void headless_queue_drop(std::vector<std::string> paths);
// Runs inside the loop, between messages.
void headless_queue_call(std::function<void()> call);
