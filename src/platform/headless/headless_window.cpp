// Headless stand-ins for the window services: titles, presentation and error boxes are recorded,
// and the clock is set by whoever drives the program.
#include <cstdio>

#include "platform/headless/headless.h"
#include "shell/host.h"

namespace {
HeadlessRecord record;
}

HeadlessRecord& headless_record() { return record; }

void headless_reset_record() { record = HeadlessRecord{}; }

void host_set_title(const char* text) { record.titles.emplace_back(text); }

void host_present() { ++record.presents; }

void host_error_box(const char* text) {
  record.errors.emplace_back(text);
  if (record.print_errors) std::fprintf(stderr, "Error: %s\n", text);
}

uint32_t host_ticks() { return record.ticks; }

void host_set_fullscreen(bool on) { record.fullscreen = on; }

bool host_clipboard_text(std::string& text) {
  if (!record.clipboard_has_text) return false;
  text = record.clipboard;
  return true;
}
