// A headless wave device: it plays nothing, but logs every call, copies the samples of each
// written buffer, and hands buffers back through the completion callback the way a real
// device does: in write order, possibly from a thread of its own.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/headless/headless.h"
#include "shell/host.h"

namespace {

// One global device shared by the host audio calls, the test hooks and the player thread. A buffer
// enters queue only after it is in prepared, and unprepare refuses a queued buffer, so every
// queued buffer is also prepared.
struct Device {
  std::mutex lock;  // guards everything below; the callback is never called while holding it
  HostAudioDone done = nullptr;
  bool open = false;
  bool fail_open = false;
  bool auto_return = false;
  bool recording = true;
  int32_t backlog = -1;
  std::vector<HeadlessAudioCall> calls;
  std::vector<int16_t> samples;
  std::vector<std::string> faults;
  // Buffers prepared and not yet unprepared; a write needs membership here, and a second prepare
  // of the same buffer is a fault.
  std::set<const AudioHeader*> prepared;
  std::deque<AudioHeader*> queue;  // written, not yet handed back, oldest first

  // At most one player runs: starting one stops the last, and player_stop stays set until the next
  // start clears it.
  std::thread player;
  std::condition_variable player_wake;
  bool player_stop = false;
};

Device device;

// Callers already hold the lock. Each call is logged before it is checked, so faulty calls show up
// in the log too.
void log_call(HeadlessAudioOp op, const AudioHeader* header) { device.calls.push_back({op, header}); }

// Runs under the caller's lock; on a closed device it records the fault and the caller returns
// without changing any state.
bool check_open(const char* what) {
  if (device.open) return true;
  device.faults.push_back(std::string(what) + " while the device is closed");
  return false;
}

// Take up to count of the oldest buffers off the queue, under the lock.
std::vector<AudioHeader*> take_oldest(int count, HostAudioDone& done) {
  // The callback is read under the same lock as the queue, so the buffers taken and the callback
  // that gets them belong to the same open. Asking for 3 with 2 queued takes 2.
  std::lock_guard guard(device.lock);
  std::vector<AudioHeader*> taken;
  while (count-- > 0 && !device.queue.empty()) {
    taken.push_back(device.queue.front());
    device.queue.pop_front();
  }
  done = device.done;
  return taken;
}

// Callbacks run after the lock is released, so a callback may prepare, write or unprepare again
// without deadlocking. Buffers taken while no callback is set are dropped, yet still counted.
int hand_back(int count) {
  HostAudioDone done = nullptr;
  const std::vector<AudioHeader*> taken = take_oldest(count, done);
  if (done)
    for (AudioHeader* header : taken) done(header);
  return static_cast<int>(taken.size());
}

// The flag is set under the lock so the player's wait sees it. The join happens outside the lock,
// since the player needs the lock to wake up and to hand back.
void stop_player() {
  {
    std::lock_guard guard(device.lock);
    device.player_stop = true;
  }
  device.player_wake.notify_all();
  if (device.player.joinable()) device.player.join();
}

}  // namespace

bool host_audio_open(HostAudioDone done) {
  std::lock_guard guard(device.lock);
  log_call(HeadlessAudioOp::open, nullptr);
  // A refused open leaves the device closed; the open is still logged.
  if (device.fail_open) return false;
  if (device.open) device.faults.push_back("open while already open");
  device.open = true;
  device.done = done;
  return true;
}

void host_audio_prepare(AudioHeader* header) {
  std::lock_guard guard(device.lock);
  log_call(HeadlessAudioOp::prepare, header);
  if (!check_open("prepare")) return;
  // The queue always unprepares a returned buffer before preparing it again.
  if (!device.prepared.insert(header).second) device.faults.push_back("prepare of a prepared buffer");
}

// With auto_return the buffer never enters the queue. The callback runs on the writer's thread
// once the lock is released.
void host_audio_write(AudioHeader* header) {
  HostAudioDone done = nullptr;
  {
    std::lock_guard guard(device.lock);
    log_call(HeadlessAudioOp::write, header);
    if (!check_open("write")) return;
    if (!device.prepared.count(header)) {
      device.faults.push_back("write of an unprepared buffer");
      return;
    }
    if (std::find(device.queue.begin(), device.queue.end(), header) != device.queue.end()) {
      device.faults.push_back("write of a buffer already queued");
      return;
    }
    // buffer_length counts bytes: 1764 bytes copy 882 samples.
    if (device.recording && header->data)
      device.samples.insert(device.samples.end(), header->data,
                            header->data + header->buffer_length / sizeof(int16_t));
    if (device.auto_return)
      done = device.done;
    else
      device.queue.push_back(header);
  }
  // Wakes a player waiting on an empty queue.
  device.player_wake.notify_all();
  if (done) done(header);
}

void host_audio_unprepare(AudioHeader* header) {
  std::lock_guard guard(device.lock);
  log_call(HeadlessAudioOp::unprepare, header);
  if (!check_open("unprepare")) return;
  if (std::find(device.queue.begin(), device.queue.end(), header) != device.queue.end()) {
    device.faults.push_back("unprepare of a queued buffer");
    return;
  }
  if (!device.prepared.erase(header)) device.faults.push_back("unprepare of an unprepared buffer");
}

void host_audio_close() {
  // The player is stopped before the lock is taken, because joining it while holding the lock
  // would deadlock.
  stop_player();  // no callback may arrive once the device is closed
  std::lock_guard guard(device.lock);
  log_call(HeadlessAudioOp::close, nullptr);
  if (!check_open("close")) return;
  // Buffers still queued are dropped unplayed and never come back.
  device.open = false;
  device.done = nullptr;
  device.queue.clear();
  device.prepared.clear();
}

void headless_audio_reset() {
  stop_player();
  std::lock_guard guard(device.lock);
  device.done = nullptr;
  device.open = device.fail_open = device.auto_return = false;
  device.recording = true;
  device.backlog = -1;
  device.calls.clear();
  device.samples.clear();
  device.faults.clear();
  device.prepared.clear();
  device.queue.clear();
}

void headless_audio_set_fail_open(bool fail) {
  std::lock_guard guard(device.lock);
  device.fail_open = fail;
}

void headless_audio_set_auto_return(bool on) {
  std::lock_guard guard(device.lock);
  device.auto_return = on;
}

void headless_audio_set_recording(bool on) {
  std::lock_guard guard(device.lock);
  device.recording = on;
}

int headless_audio_complete(int count) { return hand_back(count); }

int headless_audio_complete_on_thread(int count) {
  int returned = 0;
  // The join comes before returned is read, so the count the worker wrote is visible here.
  std::thread worker([&returned, count] { returned = hand_back(count); });
  worker.join();
  return returned;
}

void headless_audio_start_player(unsigned interval_us) {
  stop_player();
  std::lock_guard guard(device.lock);
  device.player_stop = false;
  // The thread's first lock waits until this guard is released, so it sees player_stop cleared.
  device.player = std::thread([interval_us] {
    const auto interval = std::chrono::microseconds(interval_us);
    for (;;) {
      {
        std::unique_lock wait_lock(device.lock);
        // Sleeps until there is something to hand back or the player is told to stop.
        device.player_wake.wait(wait_lock, [] { return device.player_stop || !device.queue.empty(); });
        if (device.player_stop) return;
        // One buffer's worth of playing time.
        if (device.player_wake.wait_for(wait_lock, interval, [] { return device.player_stop; })) return;
      }
      // This runs outside the lock, since hand_back takes it itself. If another caller emptied the
      // queue during the interval, this returns 0 and the player waits again.
      hand_back(1);
    }
  });
}

void headless_audio_stop_player() { stop_player(); }

bool headless_audio_is_open() {
  std::lock_guard guard(device.lock);
  return device.open;
}

std::vector<HeadlessAudioCall> headless_audio_calls() {
  std::lock_guard guard(device.lock);
  return device.calls;
}

std::vector<int16_t> headless_audio_recording() {
  std::lock_guard guard(device.lock);
  return device.samples;
}

std::size_t headless_audio_queued() {
  std::lock_guard guard(device.lock);
  return device.queue.size();
}

std::vector<std::string> headless_audio_faults() {
  std::lock_guard guard(device.lock);
  return device.faults;
}

void headless_audio_set_backlog(int32_t samples) {
  std::lock_guard guard(device.lock);
  device.backlog = samples;
}

// Reports the figure a test set, or -1 after a reset.
int32_t host_audio_backlog() {
  std::lock_guard guard(device.lock);
  return device.backlog;
}
