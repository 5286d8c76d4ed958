// The file loaders and savers that the shell calls: dispatch by extension, tapes, snapshots,
// screens, archives. Every loader takes the file's bytes; reading a file by its name happens at
// the edge (open_file, and the quick-load of "tollvane.z80").
#pragma once
#include <cstddef>
#include <cstdint>

// Pick the loader by the name's last four bytes; the title shows "tollvane (Loading)" meanwhile.
void open_file(const char* file_name);
// The same for a file already in memory (handed over by a browser, or unpacked from an archive):
// name only chooses the loader by its extension.
void open_file_bytes(const char* name, const uint8_t* data, size_t size);

// Reset, type LOAD "" and ENTER, and feed the whole tape (TAP, or TZX when tzx is set).
void tape_load_bytes(const uint8_t* data, size_t size, bool tzx);
// The same, reading the tape image from a file first.
void tape_load(const char* file_name, bool tzx);

// .z80 snapshots of the 48K machine: versions 1 to 3 load, version 1 uncompressed is saved.
inline constexpr char SNAPSHOT_QUICK_SAVE_FILE[] = "tollvane.z80";
inline constexpr int SNAPSHOT_HEADER_SIZE = 58;  // the most of the header that a load looks at
void snapshot_load_bytes(const uint8_t* data, size_t size);
void snapshot_load(const char* file_name);
// Quick-save to "tollvane.z80" in the current directory.
void snapshot_save();
// The same file as snapshot_save, written to file_name.
void snapshot_save_to(const char* file_name);
// Reset the machine and load the registers, interrupt state and border from a header of
// SNAPSHOT_HEADER_SIZE bytes (bytes beyond the end of a short file are 0).
void snapshot_apply_header(const uint8_t* header);
// Unpack the first count bytes of snapshot_scratch into memory from destination on; nothing is
// written past 0xFFFF.
void snapshot_unpack(uint16_t destination, int32_t count);

// .sna snapshots of the 48K machine: a 27-byte register header and the 48 KB of RAM, with the
// program counter pushed on the machine's stack.
inline constexpr size_t SNA_HEADER_SIZE = 27;
inline constexpr size_t SNA_FILE_SIZE = SNA_HEADER_SIZE + 49152;
void sna_load_bytes(const uint8_t* data, size_t size);
// Write the running machine as a .sna file. The machine itself is not changed.
void sna_save_to(const char* file_name);

// .scr screen files: the 6912 bytes of display memory from 0x4000.
inline constexpr char SCREEN_QUICK_SAVE_FILE[] = "tollvane.scr";
inline constexpr int SCREEN_FILE_SIZE = 6912;
// Put a screen file into display memory, pause and show it.
void screen_load_bytes(const uint8_t* data, size_t size);
void screen_load(const char* file_name);
// Write display memory to "tollvane.scr" in the current directory.
void screen_save();
// The same file as screen_save, written to file_name.
void screen_save_to(const char* file_name);

// .zip archives: the first entry with a known extension is unpacked and opened as that file.
inline constexpr uint32_t ZIP_MAX_ENTRY_SIZE = 16 * 1024 * 1024;
void zip_load_bytes(const uint8_t* data, size_t size);
