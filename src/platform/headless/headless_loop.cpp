// Headless window and message loop: the window exists only as a record, and the messages the
// loop dispatches are the ones the driver queued, in order.
#include "platform/headless/headless_loop.h"

#include <cstring>
#include <deque>

#include "platform/headless/headless.h"
#include "shell/host.h"
#include "shell/shell.h"

namespace {

enum class ItemKind { message, tick, drop, call };

struct Item {
  ItemKind kind;
  ShellMessage message = ShellMessage::none;
  uintptr_t wparam = 0;
  uint32_t now = 0;
  std::function<void()> call;
};

// Shared state for every host call below; headless_loop_reset replaces it wholesale, and the
// driver reads it through headless_loop().
HeadlessLoop loop;
std::deque<Item> queue;
// Handles are 1-based so that 0 never names a drop; entries stay until reset, so a handle stays
// valid after host_drop_finish.
std::vector<std::vector<std::string>> drops;  // drop handle h is drops[h - 1]

// Runs before the call changes any state, so a test sees the machine as it was just before.
void notify(const char* call) {
  if (loop.on_call) loop.on_call(call);
}

}  // namespace

HeadlessLoop& headless_loop() { return loop; }

// Only the loop's own state: the record behind headless_record() is left as it was.
void headless_loop_reset() {
  loop = HeadlessLoop{};
  queue.clear();
  drops.clear();
}

void headless_queue_message(ShellMessage message, uintptr_t wparam) {
  queue.push_back({ItemKind::message, message, wparam, 0, {}});
}

void headless_queue_tick(uint32_t now) { queue.push_back({ItemKind::tick, ShellMessage::none, 0, now, {}}); }

void headless_queue_drop(std::vector<std::string> paths) {
  drops.push_back(std::move(paths));
  // The handle is the size after the push: the first drop gets 1, which is drops[0].
  queue.push_back({ItemKind::drop, ShellMessage::drop_files, drops.size(), 0, {}});
}

void headless_queue_call(std::function<void()> call) {
  queue.push_back({ItemKind::call, ShellMessage::none, 0, 0, std::move(call)});
}

bool host_window_create(const char* title, int client_width, int client_height) {
  notify("window_create");
  if (loop.fail_window) return false;
  loop.window_created = true;
  loop.window_title = title;
  loop.client_width = client_width;
  loop.client_height = client_height;
  return true;
}

void host_timer_start(uint32_t id, uint32_t period_ms) {
  notify("timer_start");
  loop.timer_started = true;
  loop.timer_id = id;
  loop.timer_period_ms = period_ms;
}

bool headless_pump_message() {
  // After a quit, items still queued stay in the queue.
  if (loop.quit_posted || queue.empty()) return false;
  // Taken out before dispatch, since a dispatched call may queue more items, and a deque push can
  // invalidate a reference to its front.
  Item item = std::move(queue.front());
  queue.pop_front();
  ++loop.messages_pumped;
  switch (item.kind) {
    case ItemKind::tick:
      // The clock moves even when no timer was started.
      headless_record().ticks = item.now;
      if (loop.timer_started) frame_timer(item.now);
      break;
    case ItemKind::call:
      item.call();
      break;
    case ItemKind::message:
    case ItemKind::drop:
      window_proc(item.message, item.wparam);  // default processing has nothing to do here
      break;
  }
  return true;
}

int headless_run(int argc, char** argv) {
  if (!app_start(argc, argv)) return 1;
  while (app_running() && headless_pump_message()) {
  }
  app_shutdown();
  return 0;
}

void host_post_quit() {
  notify("post_quit");
  loop.quit_posted = true;
}

bool host_drop_query(uintptr_t drop, char* buffer, uint32_t capacity) {
  if (capacity == 0) return false;
  buffer[0] = '\0';
  // An unknown handle or an empty drop yields an empty string and success.
  if (drop == 0 || drop > drops.size() || drops[drop - 1].empty()) return true;
  const std::string& first = drops[drop - 1].front();
  // A path needs size + 1 bytes: a 10-character path needs capacity 11. On failure the buffer
  // holds an empty string.
  if (first.size() >= capacity) return false;
  std::memcpy(buffer, first.data(), first.size() + 1);
  return true;
}

void host_drop_finish(uintptr_t drop) {
  if (drop == 0 || drop > drops.size()) return;
  // Finishing the same handle twice records it twice.
  loop.drops_finished.push_back(drops[drop - 1].empty() ? "" : drops[drop - 1].front());
}

void host_window_destroy() {
  notify("window_destroy");
  loop.window_destroyed = true;
}
