// File-type dispatch: every file named on the command line or dropped on the window comes here
// and goes to the loader that its extension names.
#include <cstring>

#include "host/host.h"
#include "host/shell.h"
#include "machine/state.h"
#include "media/media.h"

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

void dispatch(const char* file_name) {
  const size_t length = std::strlen(file_name);
  if (length <= 4) {
    host_error_box("unknown file type");
    return;
  }
  const char* last_four = file_name + length - 4;
  for (const Extension& extension : EXTENSIONS) {
    if (std::memcmp(last_four, extension.text, 4) != 0) continue;
    switch (extension.loader) {
      case Loader::snapshot: snapshot_load(file_name); return;
      case Loader::tap: tape_load(file_name, false); return;
      case Loader::tzx: tape_load(file_name, true); return;
      case Loader::screen: screen_load(file_name); return;
    }
  }
  host_error_box("unsupported file type");
}

}  // namespace

void open_file(const char* file_name) {
  host_set_title("tollvane (Loading)");
  dispatch(file_name);
  // Put back the title of the pause state (and, when running, restart the pacing clock).
  set_paused(machine.shell.paused);
}
