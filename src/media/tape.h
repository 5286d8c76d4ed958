// The tape deck: a TAP or TZX image indexed once into a list of blocks, and one walker that turns
// the blocks into edges on the tape input while the machine runs its ordinary frames.
#pragma once
#include <cstdint>
#include <vector>

struct Machine;

#include "media/inflate.h"
#include "media/media_state.h"

// Pulse lengths of one block in the machine's standard encoding, in T-states.
struct TapeTimings {
  uint16_t pilot_length;  // one pilot pulse
  uint16_t pilot_count;   // number of pilot pulses
  uint16_t sync1_length;  // first sync pulse
  uint16_t sync2_length;  // second sync pulse
  uint16_t zero_length;   // each of the two pulses of a 0 bit
  uint16_t one_length;    // each of the two pulses of a 1 bit
};

// The ROM's own timings: a header (flag byte 0) has a longer pilot than a data block.
inline constexpr TapeTimings TAPE_HEADER_TIMINGS{2168, 8063, 667, 735, 855, 1710};
inline constexpr TapeTimings TAPE_DATA_TIMINGS{2168, 3223, 667, 735, 855, 1710};

inline constexpr int32_t TAPE_CYCLES_PER_MS = 3500;
// A pause that begins with the input low first goes high for this long, so that the loader sees
// the edge that ends the block's last pulse.
inline constexpr int32_t TAPE_CLOSING_PULSE = TAPE_CYCLES_PER_MS;

// No file can keep the deck busy for ever. A tape plays at most an hour (more than any real
// cassette side holds) from the moment it goes in or is rewound, loops and calls included; and
// at most this many block steps and empty pulses may follow each other without any emulated time
// between them (a jump to itself, a call of itself, a loop of empty blocks).
inline constexpr int64_t TAPE_TIME_LIMIT = int64_t{60} * 60 * 1000 * TAPE_CYCLES_PER_MS;
// The shortest pulse the deck plays: no loader can tell shorter ones apart (a real tape's
// shortest, a sample of a 44.1 kHz recording, is 79 T-states), and a file of 1 T-state pulses
// would otherwise make an edge, and a slice of the processor's time, of every T-state.
inline constexpr int64_t TAPE_MIN_PULSE = 32;
inline constexpr uint32_t TAPE_IDLE_STEP_LIMIT = 1u << 20;
// The program is loading in a frame in which at least this many reads of the tape port come from
// a loader loop: one instruction reading the port again and again while a register counts by one
// between its reads (the loop times the level), and whose code does not at once mask the byte
// down to the key bits. A loader's loop reads the port every few dozen T-states, a thousand
// times a frame; the keyboard routine, BASIC's BREAK test or a game's "press a key" loop do not
// count. Once the program has not been loading for this many frames (two seconds, twice the
// ROM's own wait after a leader's first edge), the deck stops at the next gap in the signal (the
// start or end of a pause), and plays at the machine's own pace until then.
inline constexpr uint32_t TAPE_QUIET_FRAMES = 100;
inline constexpr uint32_t TAPE_LOADER_READS = 100;
// CSW data inflated from one block may be at most this large.
inline constexpr uint32_t TAPE_MAX_INFLATED = 16u << 20;




// Index tape.bytes into its block list (tzx: a TZX image, else TAP). A malformed block ends the
// list with an error entry, so that what comes before it still plays. Compressed recordings are
// inflated through jobs where a build without zlib needs the table (see inflate.h).
void tape_index(TapeMedia& tape, bool tzx, InflateJobs* jobs = nullptr);

// The tape's hardware-information blocks say it runs on the 128K and not on the 48K: whoever
// loads it switches the machine to the 128K first (a 48K machine stops at that block).
bool tape_needs_128k(const TapeMedia& tape);

// Put a tape into the deck, replacing any other; the deck stands stopped at its start, ready to
// play when the program loads.
void tape_insert(Machine& m, std::vector<uint8_t> bytes, bool tzx, InflateJobs* jobs = nullptr);
// Take the tape out.
void tape_eject(Machine& m);
// Start playing now from where the deck stands.
void tape_play(Machine& m);
// The play key: start playing now, and play on, loading or not, to a stop block or the end.
void tape_play_by_user(Machine& m);
// Start playing as soon as the keyboard script has nothing more to type.
void tape_play_after_typing(Machine& m);
// Esc: stop now. The deck plays on from here once the program has stopped loading and then
// loads again.
void tape_stop_by_user(Machine& m);
// F9: back to the start, stopped; it plays when the program next loads.
void tape_rewind(Machine& m);
// The deck plays, or waits for the typing to end to play.
bool tape_playing(Machine& m);
// The deck plays and the program is loading (or about to): the shell runs frames unpaced.
bool tape_unpaced(Machine& m);
// How far into the tape the deck is, 0 to 100.
int tape_progress_percent(Machine& m);
// The message of an error met while playing (null if none), handed over once.
const char* tape_take_message(Machine& m);

// The scheduler's side: called at each edge while playing (cycles_to_edge has run out); makes
// the next edge's level and sets the time to the one after, or stops the deck.
void tape_edge(Machine& m);
// At every read of port 0xFE: notes whether a loader loop made it, and returns that.
bool tape_port_read(Machine& m);
// The reads of count passes of a loop, made at once (tape_edge_loop.h): each counts as the one
// just made did, for the loader's detection and for whose code reads the keys.
void tape_port_reads_repeated(Machine& m, uint32_t count, bool counted);
// The address after the first read of the tape port in the 48 BASIC ROM's loader (LD-BYTES).
inline constexpr uint16_t TAPE_ROM_LOADER_SAMPLED = 0x0564;
// At that read, with sample the byte read: when instant loading is on and the deck stands at a
// standard block, loads it at once and returns what the IN instruction is to leave in A (the
// processor then stands on the routine's RET); otherwise returns sample.
uint8_t tape_rom_loader_sample(Machine& m, uint8_t sample);
// At every frame end: judges whether the program was loading during the frame and starts the
// deck again when it was.
void tape_frame_end(Machine& m);
// Run frames without picture or sound until the deck stops.
void tape_run_until_stopped(Machine& m);
