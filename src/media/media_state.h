// The media loaders' share of the machine-state block: where the tape deck stands in its tape,
// and the snapshot loader's scratch space; and the tape itself (its bytes and block list).
#pragma once
#include <cstdint>
#include <vector>

#include "cpu/cpu_state.h"

// What one entry of the tape's block list asks of the deck.
enum class TapeBlockKind : uint8_t {
  skip,         // information, group and glue blocks: nothing to play
  standard,     // a TAP block or a standard speed block: timings chosen by its flag byte
  turbo,        // standard encoding with the block's own timings
  tone,         // one pulse length, repeated
  pulses,       // a list of pulse lengths
  pure_data,    // data bits only, no pilot or sync
  direct,       // one level per sample
  csw,          // run-length pulse lengths at a sample rate
  generalized,  // pilot and data symbols from tables of their own
  kansas,       // Kansas City standard: a pilot, then bytes framed by leading and trailing bits
  pause,        // silence
  stop,         // the deck stops here
  jump,         // play on at another block
  loop_start,
  loop_end,
  call,         // play other blocks one after the other, each up to a return
  call_return,
  level,        // set the input level
  only_128k,    // a hardware block of a tape for the 128K: passes there, stops a 48K machine
  error,        // a malformed block: the deck stops here with its message
};

struct TapeBlock {
  TapeBlockKind kind = TapeBlockKind::skip;
  bool inflated = false;      // the block's pulse data sits in TapeMedia::inflated, not in bytes
  uint32_t offset = 0;        // first byte of the block's fields (after the ID byte)
  uint32_t size = 0;          // bytes of the block's fields
  uint32_t data_offset = 0;   // where its data or pulse stream starts (bytes or inflated)
  uint32_t data_size = 0;     // bytes of data or pulse stream
  uint16_t pause_ms = 0;      // silence after the block
  bool header_timings = false;  // a standard block whose flag byte says header
  uint32_t file_offset = 0;   // where the block starts in the file, for the progress shown
  const char* message = nullptr;  // for an error entry

  bool operator==(const TapeBlock&) const = default;
};

// The tape in the deck: the file's bytes, CSW data inflated from it, and the block list made
// once when the tape goes in. Like a cassette it sits outside the machine-state block (which
// stays plain bytes); the deck's position in it is in the block.
struct TapeMedia {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> inflated;
  std::vector<TapeBlock> blocks;
  uint32_t last_significant = 0;  // the last entry that is not a skip: after it, the tape's end
  bool needs_128k = false;        // a hardware block says the tape runs on the 128K and not the 48K

  bool operator==(const TapeMedia&) const = default;
};

// One instruction that read port 0xFE, with the registers a loop could count in as they stood.
inline constexpr int TAPE_READ_SITES = 4;
struct TapeReadSite {
  uint16_t pc = 0;  // the address after the instruction; 0 for an empty slot
  uint16_t bc = 0, de = 0, hl = 0, ix = 0, iy = 0;
  uint8_t counted = 0;  // its last read counted as a loader's

  bool operator==(const TapeReadSite&) const = default;
};

// A loader's edge-waiting loop, worked out from its code: one pass from just after the loop's
// port read to the end of the next (see tape_edge_loop.h).
inline constexpr int EDGE_LOOP_CODE = 48;    // bytes of code a loop may span, checked before each use
inline constexpr int EDGE_LOOP_CYCLES = 64;  // bus cycles of a pass
inline constexpr int EDGE_LOOP_LINE_CYCLES = 228;  // T-states of the longest display line (the 128K's)
inline constexpr int EDGE_LOOP_CROSSINGS = 128;
// One bus cycle of a pass, as the ULA sees it: a memory access (of length T-states at address),
// length internal T-states each with address on the bus (the refresh address if ir), or the I/O
// cycle of the port read.
struct EdgeLoopCycle {
  enum Kind : uint8_t { memory, internal, io };
  Kind kind = memory;
  uint8_t length = 0;
  uint8_t ir = 0;
  uint16_t address = 0;

  bool operator==(const EdgeLoopCycle&) const = default;
};
// The same pass as the ULA can touch it, for the memory paged in and the port read: the cycles
// that may wait, each after the plain T-states since the one before.
struct EdgeLoopWait {
  int32_t before = 0;
  EdgeLoopCycle::Kind kind = EdgeLoopCycle::memory;
  uint8_t length = 0;

  bool operator==(const EdgeLoopWait&) const = default;
};
// The fields each read looks at come first, the tables after them.
struct EdgeLoop {
  uint16_t head = 0;         // the address after the port-reading instruction; 0 for an empty slot
  // Code that lies in one run of at most 16 bytes (as most loops' does), also as two words to
  // compare at once: the run's first address, its bytes in address order, and which are its own.
  uint8_t code_run = 0;
  uint16_t code_first = 0;
  uint64_t code_words[2] = {}, code_masks[2] = {};
  // What the waits below were worked out for (waits_valid 0 until they are), and the phase
  // tables below.
  uint8_t waits_valid = 0, waits_i = 0, waits_latch = 0;
  uint8_t phases_for = 0;
  uint8_t skippable = 0;     // the code is a loop that may be run forward
  uint8_t counter = 0;       // the register it counts in (its number in an opcode), or NO_COUNTER
  int8_t step = 0;           // what a pass adds to the counter: +1 or -1
  uint8_t leaves_at_zero = 0;  // a pass leaves the loop when the counter reaches 0
  uint8_t counter_flags = 0;   // the flag bits that stand, at the read, as the counter's INC or DEC left them
  uint8_t counter_shift = 0;   // where the counter stands in the word of AF, BC, DE and HL (below)
  uint64_t counter_bytes = 0;  // the counter's bits of that word and the flags its step sets
  // What a pass reads before writing it (registers by number as bits, flags as in F): the rest
  // of the state at the read is the pass's own doing and says nothing of the pass to come.
  uint8_t live_regs = 0, live_flags = 0;
  uint64_t live_bytes = 0;   // the same as bits of AF, BC, DE and HL side by side (the flags but the counter's)
  uint8_t written_regs = 0, written_flags = 0;  // what a pass writes
  uint64_t written_bytes = 0;  // the same as bits of AF, BC, DE and HL
  // Once two reads a pass apart have shown the loop to repeat: the byte read then, the port, and
  // AF, BC, DE and HL as they stood at the second read.
  uint8_t proven = 0;
  uint8_t proven_value = 0;
  uint16_t proven_port = 0;
  uint64_t proven_registers = 0;
  uint8_t fetches = 0;       // opcode fetches a pass makes (R counts them)
  int32_t pass_cycles = 0;   // T-states of a pass when nothing waits
  uint64_t pass_reciprocal = 0;  // 2^32 / pass_cycles, rounded up
  uint16_t port = 0;         // the port it reads
  uint8_t cycle_count = 0;
  uint8_t read_cycle = 0;    // the first of the port-reading instruction's cycles
  int32_t read_cycles = 0;   // T-states of a pass before that cycle when nothing waits
  uint8_t wait_count = 0;
  int32_t wait_after = 0;  // plain T-states after the last wait
  EdgeLoopWait waits[EDGE_LOOP_CYCLES] = {};
  EdgeLoopCycle cycles[EDGE_LOOP_CYCLES] = {};  // a pass's bus cycles from the cut, in order
  // Inside the display lines the ULA's waits repeat line by line, so a pass that ends within the
  // next line takes as long wherever in the frame it starts at the same T-state of a line: its
  // length, and the T-states to the start of its port read, by that T-state (0 until worked out),
  // for the waits above, the port's and the model's line (phases_for, at the top; 0 when none is).
  uint16_t phase_lengths[EDGE_LOOP_LINE_CYCLES] = {};
  uint16_t phase_reads[EDGE_LOOP_LINE_CYCLES] = {};
  // And the passes across a whole fetch stretch, by how far before it the first starts.
  uint16_t crossing_passes[EDGE_LOOP_CROSSINGS] = {};
  uint16_t crossing_ends[EDGE_LOOP_CROSSINGS] = {};
  uint8_t code_length = 0;
  uint16_t code_at[EDGE_LOOP_CODE] = {};  // every byte the pass executes, and where
  uint8_t code[EDGE_LOOP_CODE] = {};

  bool operator==(const EdgeLoop&) const = default;
};
inline constexpr int EDGE_LOOP_SLOTS = 8;
inline constexpr int EDGE_LOOP_HINTS = 32;

// Where the deck stands, as plain numbers. Phases and counters belong to the block being played.
struct TapeDeck {
  uint8_t loaded = 0;        // a tape is in the deck
  uint8_t playing = 0;       // the deck plays: run_frame makes its edges
  uint8_t after_typing = 0;  // starts playing once the keyboard script has typed its command
  uint8_t auto_resume = 0;   // start playing again when the program listens
  uint8_t wait_for_quiet = 0;  // (after the user stopped it) the program must stop listening first
  uint8_t phase = 0;         // TapePhase of the block being played
  uint8_t closed = 1;        // the last pulse has had its closing edge (a pause or a stop ran)
  uint32_t block = 0;        // index in the block list
  uint32_t counter = 0;      // pulses, bits, bytes or symbols done in the phase
  uint32_t sub = 0;          // pulse within a bit or symbol, bit within a byte
  uint32_t repeat = 0;       // repetitions left of the current pilot symbol
  uint64_t position = 0;     // CSW: byte position; direct recording: sample index
  uint64_t samples = 0;      // CSW: samples played so far in the block, for exact timing
  int64_t cycles_to_edge = 0;  // T-states until the next edge while playing
  // The playing block's data bits and the pulse lengths of a 0 and a 1, worked out at its first
  // data pulse for all the others (data_known is the block's number plus one; 0 for none).
  uint32_t data_known = 0;
  uint32_t data_bits = 0;
  uint16_t data_lengths[2] = {};  // by the bit
  int64_t clock_remainder = 0; // 128K: the part of a T-state the last pulse's conversion left
  int64_t pause_low = 0;     // T-states of the low part of the pause under way
  uint32_t loop_start = 0;   // block after the loop's start
  uint16_t loop_left = 0;    // repetitions still to come; 0 when not in a loop
  uint8_t in_loop = 0;
  uint8_t in_call = 0;
  uint32_t call_block = 0;   // the call sequence block being worked through
  uint16_t call_index = 0;   // which of its calls is under way
  uint32_t idle_steps = 0;   // block steps and empty pulses since the last emulated time
  int64_t played_cycles = 0;  // tape time played since the tape went in or was rewound
  int64_t time_limit = 0;    // tape time at which the deck gives up (set when a tape goes in)
  const char* message = nullptr;  // an error met while playing, for the shell to show
  uint8_t user_play = 0;     // the user started the deck: it plays to a stop block or the end
  // Loading: whether the running program is in a loop that times edges on the tape input.
  TapeReadSite read_sites[TAPE_READ_SITES];  // the last few instructions that read port 0xFE
  uint8_t next_site = 0;     // the slot the next new instruction takes
  uint32_t loader_reads = 0; // reads in the frame so far that a loader loop made
  uint8_t stopped_in_frame = 0;  // the deck stopped during this frame, which then does not count
  uint32_t quiet_frames = 0; // frames in a row without a loader loop
  // Running a loader's edge-waiting loop forward: the loops met, and the processor as it stood
  // at the last read of port 0xFE since the tape's last edge, with the byte read.
  EdgeLoop edge_loops[EDGE_LOOP_SLOTS];
  uint8_t next_edge_loop = 0;
  // By a head's low bits, the slots last found for it, the latest first: two, as a loader that
  // rewrites its loop's jump at every edge reads through two loops at the same place in turn.
  uint8_t edge_loop_hints[EDGE_LOOP_HINTS][2] = {};
  uint8_t seen_valid = 0;
  uint8_t seen_value = 0;
  CpuState seen_cpu = {};

  bool operator==(const TapeDeck&) const = default;
};

