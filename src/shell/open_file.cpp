// File-type dispatch by name: every file named on the command line, dropped on the window or
// handed over in memory comes here, goes to the loader that its extension names, and what the
// loader had to say is shown. The quick-save files are written here too.
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/media.h"
#include "media/tape.h"
#include "shell/files.h"
#include "shell/host.h"
#include "shell/media_file.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace {

// What a loader says when its file cannot be read. The tape loader shares the snapshot
// loader's words.
const char* cannot_open_message(FileType type) {
  switch (type) {
    case FileType::scr: return "cannot open screen file";
    case FileType::zip: return "cannot open ZIP file";
    default: return "cannot open snapshot file";
  }
}

LoadResult read_and_load(const char* file_name) {
  const size_t length = std::strlen(file_name);
  FileType type;
  if (length <= 4) return LoadResult::refused("unknown file type");
  if (!file_type_of(file_name, length, type)) return LoadResult::refused("unsupported file type");
  // A screen file gives only its first 6912 bytes, however long it is.
  const size_t limit = type == FileType::scr ? SCREEN_FILE_SIZE : MEDIA_MAX_FILE_SIZE;
  std::vector<uint8_t> bytes;
  switch (media_read_file(file_name, limit, bytes)) {
    case MediaRead::cannot_open: return LoadResult::refused(cannot_open_message(type));
    case MediaRead::out_of_memory: return LoadResult::refused("out of memory");
    case MediaRead::ok: break;
  }
  return load_file_type(machine, type, bytes.data(), bytes.size(), &app.inflate_jobs);
}

// Put back the title of the pause state (and, when running, restart the pacing clock); a tape
// that is playing keeps the loading title until its deck stops. A tape whose first block is
// already bad has stopped with its message.
void finish_opening(const LoadResult& result) {
  if (result.show_screen) {
    show_load_result(result);
    return;
  }
  if (result.message) host_error_box(result.message);
  if (tape_playing(machine)) return;
  set_paused(app.shell.paused);
  loading_report();
}

bool write_file(const char* file_name, const std::vector<uint8_t>& bytes, const char* cannot_open) {
  MediaFile file = media_open_write(file_name);
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    host_error_box(cannot_open);
    return false;
  }
  return true;
}

}  // namespace

void show_load_result(const LoadResult& result) {
  if (result.message) host_error_box(result.message);
  if (!result.show_screen) return;
  app.shell.help_shown = 0;
  set_paused(1);
  present();
}

void open_file_bytes(const char* name, const uint8_t* data, size_t size) {
  shell_set_title("Loading");
  finish_opening(media_load_bytes(machine, name, data, size, &app.inflate_jobs));
}

void open_file(const char* file_name) {
  shell_set_title("Loading");
  finish_opening(read_and_load(file_name));
}

void snapshot_load(const char* file_name) {
  std::vector<uint8_t> bytes;
  switch (media_read_file(file_name, MEDIA_MAX_FILE_SIZE, bytes)) {
    case MediaRead::cannot_open: host_error_box("cannot open snapshot file"); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  show_load_result(snapshot_load_bytes(machine, bytes.data(), bytes.size()));
}

void snapshot_save_to(const char* file_name) {
  write_file(file_name, snapshot_save_bytes(machine), "cannot open snapshot file");
}

void snapshot_save() { snapshot_save_to(SNAPSHOT_QUICK_SAVE_FILE); }

void sna_save_to(const char* file_name) {
  std::vector<uint8_t> bytes;
  if (const char* why = sna_save_bytes(machine, bytes)) {
    host_error_box(why);
    return;
  }
  write_file(file_name, bytes, "cannot open snapshot file");
}

void screen_save_to(const char* file_name) {
  write_file(file_name, screen_save_bytes(machine), "cannot open screen file");
}

void screen_save() { screen_save_to(SCREEN_QUICK_SAVE_FILE); }

void tape_load(const char* file_name, bool tzx) {
  std::vector<uint8_t> image;
  switch (media_read_file(file_name, MEDIA_MAX_FILE_SIZE, image)) {
    case MediaRead::cannot_open: host_error_box("cannot open snapshot file"); return;
    case MediaRead::out_of_memory: host_error_box("out of memory"); return;
    case MediaRead::ok: break;
  }
  show_load_result(tape_load_bytes(machine, image.data(), image.size(), tzx, &app.inflate_jobs));
}

void screen_load(const char* file_name) {
  std::vector<uint8_t> bytes;
  if (media_read_file(file_name, SCREEN_FILE_SIZE, bytes) != MediaRead::ok) {
    host_error_box("cannot open screen file");
    return;
  }
  show_load_result(screen_load_bytes(machine, bytes.data(), bytes.size()));
}
