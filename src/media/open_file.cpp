// File-type dispatch: every file named on the command line, dropped on the window or handed over
// in memory comes here and goes to the loader that its extension names.
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/shell.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/media_file.h"

namespace {

enum class Loader { snapshot, tap, tzx, screen };

struct Extension {
  char text[5];
  Loader loader;
};

// All lower case or all upper case; the digits of .z80 have no case.
constexpr Extension EXTENSIONS[] = {
    {".z80", Loader::snapshot}, {".Z80", Loader::snapshot}, {".tap", Loader::tap},
    {".TAP", Loader::tap},      {".tzx", Loader::tzx},      {".TZX", Loader::tzx},
    {".scr", Loader::screen},   {".SCR", Loader::screen},
};

// The loader for a name, or false after the message that says why there is none.
bool choose_loader(const char* name, Loader& loader) {
  const size_t length = std::strlen(name);
  if (length <= 4) {
    host_error_box("unknown file type");
    return false;
  }
  const char* last_four = name + length - 4;
  for (const Extension& extension : EXTENSIONS) {
    if (std::memcmp(last_four, extension.text, 4) != 0) continue;
    loader = extension.loader;
    return true;
  }
  host_error_box("unsupported file type");
  return false;
}

void load(Loader loader, const uint8_t* data, size_t size) {
  switch (loader) {
    case Loader::snapshot: snapshot_load_bytes(data, size); return;
    case Loader::tap: tape_load_bytes(data, size, false); return;
    case Loader::tzx: tape_load_bytes(data, size, true); return;
    case Loader::screen: screen_load_bytes(data, size); return;
  }
}

// What a loader says when its file cannot be read. The tape loader shares the snapshot
// loader's words.
const char* cannot_open_message(Loader loader) {
  return loader == Loader::screen ? "cannot open screen file" : "cannot open snapshot file";
}

void read_and_load(const char* file_name, Loader loader) {
  // A screen file gives only its first 6912 bytes, however long it is.
  const size_t limit = loader == Loader::screen ? SCREEN_FILE_SIZE : MEDIA_MAX_FILE_SIZE;
  std::vector<uint8_t> bytes;
  switch (media_read_file(file_name, limit, bytes)) {
    case MediaRead::cannot_open: host_error_box(cannot_open_message(loader)); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  load(loader, bytes.data(), bytes.size());
}

}  // namespace

void open_file_bytes(const char* name, const uint8_t* data, size_t size) {
  host_set_title("tollvane (Loading)");
  Loader loader;
  if (choose_loader(name, loader)) load(loader, data, size);
  // Put back the title of the pause state (and, when running, restart the pacing clock).
  set_paused(machine.shell.paused);
}

void open_file(const char* file_name) {
  host_set_title("tollvane (Loading)");
  Loader loader;
  if (choose_loader(file_name, loader)) read_and_load(file_name, loader);
  set_paused(machine.shell.paused);
}
