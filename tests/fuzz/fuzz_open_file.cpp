// Fuzz target: the file-type dispatch. The first input byte picks the name the file is opened
// under (good and bad extensions, names too short to have one, a missing file, a folder); the
// rest is the file's content. Tapes go through the whole auto-loader with the ROM running.
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"

namespace {

struct Name {
  const char* text;
  bool written;          // the content is written under this name
  const char* refusal;   // for a name left as it is (missing, or a folder): the one message
};

constexpr char NO_SNAPSHOT[] = "cannot open snapshot file";
constexpr char NO_SCREEN[] = "cannot open screen file";
constexpr char NO_ZIP[] = "cannot open ZIP file";
constexpr char UNKNOWN[] = "unknown file type";

constexpr Name NAMES[] = {
    {"a.z80", true, nullptr},   {"A.Z80", true, nullptr},      {"t.tap", true, nullptr},
    {"T.TAP", true, nullptr},   {"t.tzx", true, nullptr},      {"T.TZX", true, nullptr},
    {"s.scr", true, nullptr},   {"S.SCR", true, nullptr},      {".z80", true, nullptr},
    {"x.Tap", true, nullptr},   {"x.tAP", true, nullptr},      {"tapes", true, nullptr},
    {"x.txt", true, nullptr},   {"gone.tap", false, NO_SNAPSHOT}, {"gone.tzx", false, NO_SNAPSHOT},
    {"gone.z80", false, NO_SNAPSHOT}, {"gone.scr", false, NO_SCREEN}, {"dir.tap", false, NO_SNAPSHOT},
    {"dir.tzx", false, NO_SNAPSHOT},  {"dir.z80", false, NO_SNAPSHOT}, {"dir.scr", false, NO_SCREEN},
    {"", false, UNKNOWN},       {"z80", false, UNKNOWN},
    {"a.sna", true, nullptr},   {"A.SNA", true, nullptr},      {"gone.sna", false, NO_SNAPSHOT},
    {"dir.sna", false, NO_SNAPSHOT},  {"a.zip", true, nullptr},   {"A.ZIP", true, nullptr},
    {"gone.zip", false, NO_ZIP},      {"dir.zip", false, NO_ZIP},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_boot(fuzz_booted);
  for (const char* dir : {"dir.tap", "dir.tzx", "dir.z80", "dir.scr", "dir.sna", "dir.zip"}) std::filesystem::create_directory(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Name& name = NAMES[data[0] % std::size(NAMES)];
  const bool paused = data[0] >= 0x80;  // a file opened while the emulator is paused
  fuzz_start_input();
  app.shell.paused = paused;
  if (name.written) fuzz_write_file(name.text, data + 1, size - 1);
  open_file(name.text);
  machine.deck.time_limit = FUZZ_TAPE_TIME;
  tape_run_until_stopped(machine);
  loading_finished();

  const HeadlessRecord& record = headless_record();
  for (const std::string& text : record.errors) FUZZ_CHECK(loader_message_known(text));
  if (!name.written) {
    // Nothing to load: one message, and the running machine carries on as it was.
    FUZZ_CHECK(record.errors.size() == 1 && record.errors.front() == name.refusal);
    FUZZ_CHECK(fuzz_memory_and_registers_unchanged());
    FUZZ_CHECK(app.shell.paused == paused);
  }
  // "tollvane (Loading)" while the loader ran, then the title of the pause state.
  FUZZ_CHECK(record.titles.size() >= 2);
  FUZZ_CHECK(record.titles.front() == "tollvane (Loading)");
  FUZZ_CHECK(record.titles.back() == (app.shell.paused ? "tollvane (Paused)" : "tollvane"));
  FUZZ_CHECK(std::memcmp(machine.memory, fuzz_booted.memory, 0x4000) == 0);  // the ROM stays
  FUZZ_CHECK(machine.tape_in <= 1 && machine.border_colour <= 7);

  // The frame timer runs on from here as it would in the program.
  if (!app.shell.paused) run_frame(machine, 0, app.audio.slots[0].samples);
  if (name.written) std::filesystem::remove(name.text);
  return 0;
}
