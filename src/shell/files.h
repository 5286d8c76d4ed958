// Files by name: opening any file the emulator takes (the title shows "tollvane (Loading)"
// meanwhile, and a loader's message is shown in an error box), and the quick-save files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/media.h"

// Pick the loader by the name's last four bytes.
void open_file(const char* file_name);
// The same for a file already in memory (handed over by a browser): name only chooses the
// loader by its extension.
void open_file_bytes(const char* name, const uint8_t* data, size_t size);
// Shows what a loader had to say and, for a screen file, pauses with the picture on show.
void show_load_result(const LoadResult& result);

// .z80 snapshot files: F7 loads "tollvane.z80", F6 saves it in the current directory.
void snapshot_load(const char* file_name);
void snapshot_save();
void snapshot_save_to(const char* file_name);
// .sna snapshot of the running machine.
void sna_save_to(const char* file_name);
// .scr screen files: F8 saves "tollvane.scr" in the current directory.
void screen_save();
void screen_save_to(const char* file_name);
// A tape by name (TAP, or TZX when tzx is set), as opening it does.
void tape_load(const char* file_name, bool tzx);
// A screen file by name: its first 6912 bytes go into display memory, and the picture is shown
// paused.
void screen_load(const char* file_name);
