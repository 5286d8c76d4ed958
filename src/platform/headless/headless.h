// The headless backend: no window and no sound device. It records what the emulator asked of
// the host so that the scripted runner and the tests can look at it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/audio_state.h"

struct HeadlessRecord {
  std::vector<std::string> titles;  // every title set, in order
  std::vector<std::string> errors;  // every error box shown, in order
  int presents = 0;                 // pictures presented
  uint32_t ticks = 0;               // the clock host_ticks() reports
  bool print_errors = true;         // also print "Error: <text>" on stderr
  bool fullscreen = false;          // as host_set_fullscreen last left it
  std::string clipboard;            // what host_clipboard_text hands out
  bool clipboard_has_text = false;
};

HeadlessRecord& headless_record();
// Forget everything recorded (the clock included).
void headless_reset_record();

// The headless wave device. It logs every call the audio queue makes, keeps a copy of the
// samples of every buffer written to it, and hands buffers back, oldest first, through the
// completion callback: when asked, from a thread of its own, or right after each write.
enum class HeadlessAudioOp { open, prepare, write, unprepare, close };

struct HeadlessAudioCall {
  HeadlessAudioOp op;
  const AudioHeader* header;  // null for open and close
  friend bool operator==(const HeadlessAudioCall&, const HeadlessAudioCall&) = default;
};

// Forget every call, sample and fault, stop the player thread and turn every option off.
void headless_audio_reset();
void headless_audio_set_fail_open(bool fail);      // the next opens fail
void headless_audio_set_auto_return(bool on);      // hand each buffer back as soon as written
void headless_audio_set_recording(bool on);        // keep the samples of written buffers (default)
// Hand back up to count of the oldest buffers still queued; returns how many came back.
int headless_audio_complete(int count);
// The same, but the callbacks run on another thread (finished before this returns).
int headless_audio_complete_on_thread(int count);
// A device thread that hands back the oldest queued buffer every interval_us microseconds,
// until headless_audio_stop_player, host_audio_close or headless_audio_reset.
void headless_audio_start_player(unsigned interval_us);
void headless_audio_stop_player();

bool headless_audio_is_open();
std::vector<HeadlessAudioCall> headless_audio_calls();
std::vector<int16_t> headless_audio_recording();
std::size_t headless_audio_queued();             // written and not yet handed back
// What host_audio_backlog reports: -1 (the device cannot tell) unless a test sets a figure.
void headless_audio_set_backlog(int32_t samples);
// Calls a real device would refuse: a write of an unprepared or already queued buffer, an
// unprepare of a queued buffer, any call while closed.
std::vector<std::string> headless_audio_faults();
