// Instant loading: when the program calls the 48 BASIC ROM's tape loader (LD-BYTES, 0x0556) and
// the deck stands at a block that loader reads at the standard speed, the block's bytes go into
// memory at once and the processor leaves the routine with its registers, flags, stack and
// memory exactly as the routine leaves them after reading the signal. The emulated clock does
// not move on: the load takes no time at all, as a user asking for it expects.
//
// The routine is recognised at its first read of the tape port (IN A,(0xFE) at 0x0562, six
// instructions after the entry, with nothing in between that branches), with the ROM's own code
// in place there. Everything before that read has run for real; from the read on, the code's
// effect is worked out below, step by step as the routine does it, with the timing loops that
// measure the pulses replaced by what they measure on a clean standard signal. The only state
// the timing leaves behind is in C (the loader keeps the input level in bit 5 and flips the
// whole register at each edge) and in how the routine ends when the block runs out; both follow
// from the deck's levels and are worked out here too. Whatever cannot be predicted exactly (the
// deck in the middle of a block, a block too short followed at once by more signal, timings the
// loader might misread) is left to the real signal.
#include <algorithm>

#include "cpu/alu.h"
#include "data/crc32.h"
#include "machine/key_script.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "media/tape.h"
#include "media/tape_format.h"
#include "media/tape_phase.h"
#include "video/beam.h"

namespace {

// The routine's code from its entry to the end of its edge finder (0x0556-0x0603), by checksum:
// only this code behaves as worked out here.
constexpr uint16_t LOADER_START = 0x0556;
constexpr uint16_t LOADER_END = 0x0604;
constexpr uint32_t LOADER_CRC = 0x2C737C49;

// Exits of the routine: the RET at which it leaves, standing on it with the state it has there.
constexpr uint16_t EXIT_WRONG_FLAG = 0x05B6;   // RET NZ: the flag byte is not the one asked for
constexpr uint16_t EXIT_VERIFY_FAILED = 0x05C1;  // RET NZ: a byte differs from memory
constexpr uint16_t EXIT_NO_EDGE = 0x05CD;      // RET NC: no edge came in time (the signal ended)
constexpr uint16_t EXIT_END = 0x05E2;          // RET: all bytes read; carry set when the parity is 0
// Where the flags of the no-edge exit were made: the INC B in the edge finder that ran out.
constexpr uint16_t NO_EDGE_FLAGS_END = 0x05EE;
// Return addresses the byte loop pushes: its call of LD-EDGE-2 and that routine's call of LD-EDGE-1.
constexpr uint16_t BYTE_LOOP_RETURN = 0x05CD;
constexpr uint16_t EDGE_2_RETURN = 0x05E6;

// The loader's pulse timings, and how far a block's may stray and still read the same. The edge
// finder counts in steps of 59 T-states; a bit is a 1 when its two pulses last more than about
// 2,400 T-states, a sync pulse is one shorter than about 1,000: a few per cent either way reads
// exactly as the standard.
constexpr int TIMING_TOLERANCE_PERCENT = 5;
// Before it listens for the leader, the loader waits a second (3.5 million T-states) after the
// first edge it hears, then counts 256 pairs of leader pulses: the pilot must last that long.
constexpr uint32_t LOADER_WAIT_CYCLES = 3'600'000;
constexpr uint32_t LEADER_PULSES = 520;
// After the signal's last edge the loader gives up within about 6,000 T-states; a pause of at
// least this long leaves nothing for it to hear in that time.
constexpr uint32_t SILENT_PAUSE_MS = 2;

bool near(uint32_t value, uint32_t standard) {
  const uint32_t slack = standard * TIMING_TOLERANCE_PERCENT / 100;
  return value + slack >= standard && value <= standard + slack;
}

// The timings of a block the ROM loader reads as a standard one, or false.
bool standard_block(const Machine& m, const TapeBlock& block, TapeTimings& timings) {
  if (block.data_size == 0 || block.inflated) return false;
  if (block.kind == TapeBlockKind::standard) {
    timings = block.header_timings ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS;
    return true;
  }
  if (block.kind != TapeBlockKind::turbo) return false;
  const uint8_t* f = m.tape.bytes.data() + block.offset;
  timings = {static_cast<uint16_t>(read_u16(f)),     static_cast<uint16_t>(read_u16(f + 10)),
             static_cast<uint16_t>(read_u16(f + 2)), static_cast<uint16_t>(read_u16(f + 4)),
             static_cast<uint16_t>(read_u16(f + 6)), static_cast<uint16_t>(read_u16(f + 8))};
  const TapeTimings& s = TAPE_DATA_TIMINGS;
  return f[12] == 8 && near(timings.pilot_length, s.pilot_length) && near(timings.sync1_length, s.sync1_length) &&
         near(timings.sync2_length, s.sync2_length) && near(timings.zero_length, s.zero_length) &&
         near(timings.one_length, s.one_length);
}

bool enough_pilot(const TapeTimings& timings, uint32_t pulses_left) {
  return pulses_left >= LOADER_WAIT_CYCLES / timings.pilot_length + LEADER_PULSES;
}

// Where the deck stands with respect to the next block it plays.
struct NextBlock {
  uint32_t index = 0;
  TapeTimings timings{};
  uint8_t level = 0;         // tape_in while the first data pulse plays
};

// The block the deck plays next, with its pilot still to come (or enough of it), and the input
// level during its first data pulse; false when the deck is anywhere else.
bool next_block(const Machine& m, NextBlock& next) {
  const TapeDeck& d = m.deck;
  const std::vector<TapeBlock>& blocks = m.tape.blocks;
  // The user stopped the deck, or it has run out: the ROM's loader would hear nothing.
  if (!d.playing && !d.after_typing && (!d.auto_resume || d.wait_for_quiet)) return false;
  // A stopped deck starts again from level 0; a playing one goes on from where the input is.
  uint8_t level = d.playing ? m.tape_in : 0;
  uint32_t index = d.block;
  uint32_t pilot_played = 0;
  switch (d.phase) {
    case PHASE_START: break;
    case PHASE_PILOT: pilot_played = d.counter; break;
    case PHASE_PAUSE:  // the block's pause is still to play, and ends at level 0
      if (index >= blocks.size()) return false;
      if (blocks[index].pause_ms > 0 && index < m.tape.last_significant) level = 0;
      ++index;
      break;
    case PHASE_PAUSE_LOW:
    case PHASE_PAUSE_END: level = 0; ++index; break;
    case PHASE_NEXT: ++index; break;
    default: return false;  // in the middle of a block's signal
  }
  if (d.phase != PHASE_PILOT)
    while (index < blocks.size() && blocks[index].kind == TapeBlockKind::skip) ++index;
  if (index >= blocks.size() || !standard_block(m, blocks[index], next.timings)) return false;
  const uint32_t pilot_left = next.timings.pilot_count - std::min<uint32_t>(pilot_played, next.timings.pilot_count);
  if (!enough_pilot(next.timings, pilot_left)) return false;
  // Each pulse starts with an edge: the rest of the pilot, two sync pulses and the first data
  // pulse flip the level that many times.
  next.level = static_cast<uint8_t>(level ^ ((pilot_left + 3) & 1));
  next.index = index;
  return true;
}

// After the block's last pulse: how many edges the loader hears before a silence long enough for
// it to give up (1 or 2), or 0 when more signal may follow too soon to tell.
int edges_after_block(const Machine& m, uint32_t index, uint8_t level_at_end) {
  const TapeBlock& block = m.tape.blocks[index];
  if (index >= m.tape.last_significant) {
    // The tape's end: the deck stops, and the input then reads as the machine's own EAR output
    // (low during the loader). A last pulse already at that level first gets a closing pulse.
    return level_at_end != m.ear_out ? 2 : 1;
  }
  // A pause that starts low first goes high for a closing pulse; one that starts high drops
  // at once and then stays silent.
  if (level_at_end == 0 && block.pause_ms > 0) return 2;
  if (level_at_end == 1 && block.pause_ms >= SILENT_PAUSE_MS) return 1;
  return 0;
}

// The block after this one starts its signal with an edge at once (its pause is 0).
bool signal_follows_at_once(const Machine& m, uint32_t index) {
  const std::vector<TapeBlock>& blocks = m.tape.blocks;
  if (blocks[index].pause_ms != 0) return false;
  uint32_t after = index + 1;
  while (after < blocks.size() && blocks[after].kind == TapeBlockKind::skip) ++after;
  if (after >= blocks.size()) return false;
  const TapeBlock& block = blocks[after];
  return block.kind == TapeBlockKind::standard || (block.kind == TapeBlockKind::turbo && block.data_size > 0);
}

void exchange_af(CpuState& cpu) { std::swap(cpu.af, cpu.af_alt); }

// RRA: bit 0 to the carry, the carry into bit 7.
void rotate_a_right(Machine& m) {
  const uint8_t a = reg_a(m);
  set_a(m, static_cast<uint8_t>(a >> 1 | (carry(m) << 7)));
  acc_rot_flags(m, a & 1);
}

// The deck moves past the block: it stands at the block's pause with the input where the last
// pulse left it, and plays on from there in the machine's own time, so that whatever reads the
// tape next (the ROM's loader again, at once, or a program's own loader) finds the gap it would
// have found after the signal.
void move_past(Machine& m, uint32_t index, uint8_t level_at_end) {
  TapeDeck& d = m.deck;
  const bool user_play = d.user_play;
  d.block = index;
  d.phase = PHASE_PAUSE;
  d.counter = d.sub = d.repeat = 0;
  d.closed = 0;
  // Keys still queued were not for the loader, which the ROM started by itself (the 128's menu
  // went straight to its Tape Loader).
  if (d.after_typing && key_script_busy(m)) key_script_clear(m);
  d.after_typing = 0;
  d.wait_for_quiet = 0;
  d.auto_resume = 1;
  d.quiet_frames = 0;
  d.loader_reads = 0;
  d.playing = 1;
  d.user_play = user_play;
  d.idle_steps = 0;
  m.tape_in = level_at_end;
  tape_edge(m);
}

}  // namespace

uint8_t tape_rom_loader_sample(Machine& m, uint8_t sample) {
  if (!m.instant_load || !m.deck.loaded) return sample;
  if (crc32_of(m.memory + LOADER_START, LOADER_END - LOADER_START) != LOADER_CRC) return sample;
  NextBlock next;
  if (!next_block(m, next)) return sample;
  const TapeBlock& block = m.tape.blocks[next.index];
  const uint8_t* bytes = m.tape.bytes.data() + block.data_offset;
  const uint32_t size = block.data_size;
  // The signal's level after the last data pulse: 16 pulses a byte bring it back to where it was
  // before the first one.
  const int tail_edges = edges_after_block(m, next.index, next.level ^ 1);
  // Bytes the routine asks for: the flag byte (unless F' came in with Z set, as INC D of 0xFF
  // leaves it), DE bytes of data and the parity byte; with DE 0 only the first byte. It may stop
  // sooner (a wrong flag byte, a byte that fails to verify), never later. When the block ends
  // before that, the way the loader gives up depends on what follows; and even a block that
  // ends exactly there needs the edge that closes its last pulse.
  const uint32_t de = m.cpu.de;
  const bool flag_byte = !(lo(m.cpu.af_alt) & FLAG_Z);
  const uint64_t wanted = de == 0 ? 1 : uint64_t{de} + (flag_byte ? 2 : 1);
  if (tail_edges == 0 && (wanted > size || (wanted == size && !signal_follows_at_once(m, next.index))))
    return sample;

  // Everything the routine writes shows from this T-state on.
  beam_catch_up(m, m.cpu.t);
  CpuState& cpu = m.cpu;
  // 0x0564: RRA; AND 0x20; OR 2; LD C,A; CP A: C holds the level read, in bit 5, and 2.
  set_a(m, sample);
  rotate_a_right(m);
  alu_and(m, 0x20);
  alu_or(m, 0x02);
  uint8_t c = reg_a(m);
  // The leader and the sync: C flips at every edge heard, so after the second sync pulse its bit
  // 5 is the level of the first data pulse (bit 6 of the port reads 0 while tape_in is 1).
  const uint8_t first_data_bit5 = next.level ? 0x00 : 0x20;
  if ((c & 0x20) != first_data_bit5) c = static_cast<uint8_t>(~c);
  // 0x059F: LD A,C; XOR 3; LD C,A (the stripes' colours change); LD H,0; LD B,0xB0.
  set_a(m, c);
  alu_xor(m, 0x03);
  c = reg_a(m);
  uint8_t h = 0;
  uint8_t l = 0;
  uint8_t b = 0xB0;
  uint8_t border = m.border_colour;
  const uint16_t sp = cpu.sp;
  uint32_t read = 0;  // bytes of the block read so far
  uint16_t exit = 0;
  uint16_t flags_end = 0;
  for (bool first = true;; first = false) {
    if (!first) {
      // LD-LOOP: the flags kept in F' say whether the flag byte is still to come (Z clear) and
      // whether this is a LOAD (carry set) or a VERIFY.
      exchange_af(cpu);
      if (!(reg_f(m) & FLAG_Z)) {
        // RL C; XOR L; RET NZ
        const uint8_t k = c >> 7;
        c = static_cast<uint8_t>(c << 1 | carry(m));
        set_f(m, static_cast<uint8_t>(flags_szp[c] | k));
        alu_xor(m, l);
        if (!(reg_f(m) & FLAG_Z)) {
          exit = flags_end = EXIT_WRONG_FLAG;
          break;
        }
        // LD A,C; RRA; LD C,A (C back as it was, the carry as on entry); INC DE
        set_a(m, c);
        rotate_a_right(m);
        c = reg_a(m);
        ++cpu.de;
      } else if (!(reg_f(m) & FLAG_C)) {
        // LD A,(IX+0); XOR L; RET NZ
        set_a(m, mem_read(m, cpu.ix));
        alu_xor(m, l);
        if (!(reg_f(m) & FLAG_Z)) {
          exit = flags_end = EXIT_VERIFY_FAILED;
          break;
        }
        ++cpu.ix;
      } else {
        mem_write(m, cpu.ix, l);
        ++cpu.ix;
      }
      // LD-DEC: DEC DE; EX AF,AF'; LD B,0xB2
      --cpu.de;
      exchange_af(cpu);
      b = 0xB2;
    }
    // LD-MARKER, LD-8-BITS: L = 1, then eight calls of LD-EDGE-2, which push their returns.
    l = 1;
    mem_write(m, static_cast<uint16_t>(sp - 1), hi(BYTE_LOOP_RETURN));
    mem_write(m, static_cast<uint16_t>(sp - 2), lo(BYTE_LOOP_RETURN));
    mem_write(m, static_cast<uint16_t>(sp - 3), hi(EDGE_2_RETURN));
    mem_write(m, static_cast<uint16_t>(sp - 4), lo(EDGE_2_RETURN));
    if (read == size) {
      // The signal has ended: the edge finder runs B up to 0 and returns with carry clear,
      // A 0 and F from INC B. When one more edge came first it flipped C and the border.
      if (tail_edges == 2) {
        c = static_cast<uint8_t>(~c);
        border = c & 7;
      }
      b = 0;
      set_af(m, 0x00, FLAG_Z | FLAG_H);
      exit = EXIT_NO_EDGE;
      flags_end = NO_EDGE_FLAGS_END;
      break;
    }
    // Eight bits, two edges each (C ends as it began); the last RL L shifts the marker out.
    l = bytes[read++];
    border = c & 7;
    set_af(m, 0xCB, static_cast<uint8_t>(flags_szp[l] | FLAG_C));
    b = 0xB0;
    // LD A,H; XOR L; LD H,A; LD A,D; OR E; JR NZ LD-LOOP
    set_a(m, h);
    alu_xor(m, l);
    h = reg_a(m);
    set_a(m, hi(cpu.de));
    alu_or(m, lo(cpu.de));
    if (!(reg_f(m) & FLAG_Z)) continue;
    // LD A,H; CP 1; RET: carry set when the parity came out 0.
    set_a(m, h);
    alu_cp(m, 1);
    exit = flags_end = EXIT_END;
    break;
  }
  cpu.bc = static_cast<uint16_t>(b << 8 | c);
  cpu.hl = static_cast<uint16_t>(h << 8 | l);
  cpu.pc = exit;
  cpu.q_pc = flags_end;
  // Each edge sent the border colour to the ULA with the MIC bit set and EAR clear.
  m.ula_write_t = m.cpu.t;
  m.border_colour = border;
  m.ear_out = 0;
  m.mic_out = 0;
  move_past(m, next.index, next.level ^ 1);
  // The IN instruction puts this into A.
  return reg_a(m);
}
