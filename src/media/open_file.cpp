// File-type dispatch: every file named on the command line, dropped on the window or handed over
// in memory comes here and goes to the loader that its extension names.
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/shell.h"
#include "machine/state.h"
#include "media/file_types.h"
#include "media/media.h"
#include "media/media_file.h"
#include "media/tape.h"

namespace {

// The type of a name, or false after the message that says why there is none.
bool choose_type(const char* name, FileType& type) {
  const size_t length = std::strlen(name);
  if (length <= 4) {
    host_error_box("unknown file type");
    return false;
  }
  if (file_type_of(name, length, type)) return true;
  host_error_box("unsupported file type");
  return false;
}

// What a loader says when its file cannot be read. The tape loader shares the snapshot
// loader's words.
const char* cannot_open_message(FileType type) {
  switch (type) {
    case FileType::scr: return "cannot open screen file";
    case FileType::zip: return "cannot open ZIP file";
    default: return "cannot open snapshot file";
  }
}

void read_and_load(const char* file_name, FileType type) {
  // A screen file gives only its first 6912 bytes, however long it is.
  const size_t limit = type == FileType::scr ? SCREEN_FILE_SIZE : MEDIA_MAX_FILE_SIZE;
  std::vector<uint8_t> bytes;
  switch (media_read_file(file_name, limit, bytes)) {
    case MediaRead::cannot_open: host_error_box(cannot_open_message(type)); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  load_file_type(type, bytes.data(), bytes.size());
}

// Put back the title of the pause state (and, when running, restart the pacing clock); a tape
// that is playing keeps the loading title until its deck stops. A tape whose first block is
// already bad has stopped with its message.
void finish_opening() {
  if (tape_playing()) return;
  set_paused(machine.shell.paused);
  loading_report();
}

}  // namespace

void open_file_bytes(const char* name, const uint8_t* data, size_t size) {
  host_set_title("tollvane (Loading)");
  FileType type;
  if (choose_type(name, type)) load_file_type(type, data, size);
  finish_opening();
}

void open_file(const char* file_name) {
  host_set_title("tollvane (Loading)");
  FileType type;
  if (choose_type(file_name, type)) read_and_load(file_name, type);
  finish_opening();
}
