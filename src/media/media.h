// The file loaders and savers: dispatch by extension, tapes, snapshots, screens, archives. Every
// loader takes the file's bytes and returns what it did; every saver returns the file's bytes.
// Reading and writing files by name, and telling the user, is the shell's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/model.h"
#include "media/inflate.h"

struct Machine;

// What a loader did with a file.
struct LoadResult {
  bool changed = false;           // the machine took the file
  const char* message = nullptr;  // for the user: why nothing changed, or a warning
  bool show_screen = false;       // a screen file: pause so that the picture stays on show

  static LoadResult ok() { return {true, nullptr, false}; }
  static LoadResult refused(const char* why) { return {false, why, false}; }
};

// The kinds of file the emulator opens, told apart by the last four bytes of their names.
enum class FileType { z80, tap, tzx, sna, scr, zip };

// The type that the last four bytes of a name of length bytes give, in all lower case or all
// upper case. A name of four bytes or fewer has no extension and no type.
bool file_type_of(const char* name, size_t length, FileType& type);

// Hand a file's bytes to the loader of its type. Archives and tapes with compressed data take
// the table of inflated data where a build without zlib keeps one (see inflate.h); null when
// the caller has none.
LoadResult load_file_type(Machine& m, FileType type, const uint8_t* data, size_t size,
                          InflateJobs* jobs = nullptr);

// A file by its name's extension: "unknown file type" or "unsupported file type" when it has
// none the loaders take.
LoadResult media_load_bytes(Machine& m, const char* name, const uint8_t* data, size_t size,
                            InflateJobs* jobs = nullptr);

// The loaders take lengths that fit 32 bits: a larger file cannot be held.
inline constexpr size_t MEDIA_MAX_FILE_SIZE = 0x7FFFFFFF;

// Put the tape into the deck, reset, type LOAD "" and ENTER, and start the deck (TAP, or TZX
// when tzx is set). The caller then runs frames until the deck first stops.
LoadResult tape_load_bytes(Machine& m, const uint8_t* data, size_t size, bool tzx,
                           InflateJobs* jobs = nullptr);

// .z80 snapshots: the 48K's versions 1 to 3 and the 128K's (and +2's) versions 2 and 3 load, each
// switching the machine to its model; the 48K saves version 1 uncompressed (version 2 when PC is
// 0), the 128K version 3 with its eight banks as uncompressed pages.
inline constexpr char SNAPSHOT_QUICK_SAVE_FILE[] = "tollvane.z80";
inline constexpr int SNAPSHOT_HEADER_SIZE = 58;  // the most of the header that a load looks at
LoadResult snapshot_load_bytes(Machine& m, const uint8_t* data, size_t size);
// The running machine as a .z80 file.
std::vector<uint8_t> snapshot_save_bytes(const Machine& m);
// The T-state within the frame as version 3 keeps it, in 3 bytes: a counter that counts down
// from Q - 1 to 0 in each quarter of the frame (Q = frame length / 4), then one that is 3 in the
// quarter after the interrupt and steps modulo 4 at every quarter.
int32_t z80_frame_t(const uint8_t* counter, const Timing& timing);
void z80_write_frame_t(uint8_t* counter, int32_t t, const Timing& timing);
// Reset the machine and load the registers, interrupt state and border from a header of
// SNAPSHOT_HEADER_SIZE bytes (bytes beyond the end of a short file are 0).
void snapshot_apply_header(Machine& m, const uint8_t* header);
// Unpack the first count bytes of packed into memory from destination on; nothing is written
// past 0xFFFF.
void snapshot_unpack(Machine& m, const uint8_t* packed, uint16_t destination, int32_t count);

// .sna snapshots: a 27-byte register header and the 48 KB of RAM from 0x4000, with the program
// counter pushed on the machine's stack (the 48K). The 128K's files go on with PC, the paging
// latch, a TR-DOS flag and the other banks in ascending order: five of them, or six when bank 5
// or 2 is the one paged at 0xC000 (it is then stored twice). A file for the other model switches
// the machine to it.
inline constexpr size_t SNA_HEADER_SIZE = 27;
inline constexpr size_t SNA_FILE_SIZE = SNA_HEADER_SIZE + 49152;
inline constexpr size_t SNA_128K_EXTENSION_SIZE = 4;
inline constexpr size_t SNA_128K_FILE_SIZE = SNA_FILE_SIZE + SNA_128K_EXTENSION_SIZE + 5 * 16384;       // 131,103
inline constexpr size_t SNA_128K_LONG_FILE_SIZE = SNA_FILE_SIZE + SNA_128K_EXTENSION_SIZE + 6 * 16384;  // 147,487
LoadResult sna_load_bytes(Machine& m, const uint8_t* data, size_t size);
// The running machine as a .sna file of its model in out; the machine itself is not changed.
// Null, or the message that says why there is no file.
const char* sna_save_bytes(const Machine& m, std::vector<uint8_t>& out);

// .scr screen files: the 6912 bytes of display memory from 0x4000.
inline constexpr char SCREEN_QUICK_SAVE_FILE[] = "tollvane.scr";
inline constexpr int SCREEN_FILE_SIZE = 6912;
// Put a screen file into display memory and draw it (the shell pauses to show it).
LoadResult screen_load_bytes(Machine& m, const uint8_t* data, size_t size);
std::vector<uint8_t> screen_save_bytes(const Machine& m);

// .zip archives: the first entry with a known extension is unpacked and opened as that file.
inline constexpr uint32_t ZIP_MAX_ENTRY_SIZE = 16 * 1024 * 1024;
LoadResult zip_load_bytes(Machine& m, const uint8_t* data, size_t size, InflateJobs* jobs = nullptr);
