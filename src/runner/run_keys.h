// The runner's scheduled keys: --press and --type events handed to the keyboard script at
// their frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runner/run_options.h"

struct RunKeySchedule {
  std::vector<RunKeyEvent> events;  // by frame, in the order given for the same frame
  size_t next = 0;                  // the first event not yet handed over
};

// Checks every key name and typed character; false with a message naming the first that the
// keyboard cannot give. Leaves the keyboard script empty.
bool run_keys_check(const std::vector<RunKeyEvent>& events, std::string& error);

void run_keys_begin(RunKeySchedule& schedule, const std::vector<RunKeyEvent>& events);
// Before frame `frame` runs: queue every event due by then. An event queued while earlier keys
// are still being played follows them; one the queue has no room for waits for a later frame.
void run_keys_before_frame(RunKeySchedule& schedule, uint32_t frame);

// The Sinclair ROM takes a keyword from one key at the start of a statement (P is PRINT, R is
// RUN); other ROMs, such as the free OpenSE BASIC, read keywords spelt out. For a --type text
// that begins a line with such a one-key keyword, a note saying so (naming rom, the ROM in use);
// empty when there is none.
std::string run_keys_keyword_note(const std::vector<RunKeyEvent>& events, const std::string& rom);
