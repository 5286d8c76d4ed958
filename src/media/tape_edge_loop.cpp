// Running a tape loader's edge-waiting loop forward (see tape_edge_loop.h), once the decoder
// (tape_edge_loop_decode.h) has accepted its code. Only the counter and the flags its step sets
// vary from pass to pass; whether everything a pass reads first is the same at two reads a pass
// apart (the rest of the state at a read is what the pass before made) shows that the passes
// repeat, and for a loop shown so, the same registers a pass reads at a later first read.
#include "media/tape_edge_loop.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "cpu/cpu_state.h"
#include "cpu/tables.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/model.h"
#include "machine/paging.h"
#include "machine/ula_timing.h"
#include "media/tape.h"
#include "media/tape_edge_loop_decode.h"

namespace {

constexpr uint8_t NO_COUNTER = EDGE_LOOP_NO_COUNTER;
constexpr uint8_t REG_A = EDGE_LOOP_REG_A;
constexpr uint8_t reg_bit(unsigned r) { return edge_loop_reg_bit(r); }

constexpr int CODE_RUN = 16;

bool code_unchanged(const Machine& m, const EdgeLoop& loop) {
  if (loop.code_run) {
    uint64_t words[2];
    std::memcpy(words, m.memory + loop.code_first, sizeof words);
    return ((words[0] ^ loop.code_words[0]) & loop.code_masks[0]) == 0 &&
           ((words[1] ^ loop.code_words[1]) & loop.code_masks[1]) == 0;
  }
  for (int i = 0; i < loop.code_length; ++i)
    if (m.memory[loop.code_at[i]] != loop.code[i]) return false;
  return true;
}

// Whether the loop's code bytes fill one run of addresses that fits in two words, and the words.
void note_code_run(EdgeLoop& loop) {
  loop.code_run = 0;
  const int length = loop.code_length;
  if (length == 0 || length > CODE_RUN) return;
  const uint16_t first = *std::min_element(loop.code_at, loop.code_at + length);
  if (first > sizeof(Machine::memory) - CODE_RUN) return;
  std::array<uint8_t, CODE_RUN> bytes{}, mine{};
  for (int i = 0; i < length; ++i) {
    const unsigned offset = loop.code_at[i] - first;
    if (offset >= static_cast<unsigned>(length) || mine[offset]) return;
    bytes[offset] = loop.code[i];
    mine[offset] = 0xFF;
  }
  std::memcpy(loop.code_words, bytes.data(), sizeof loop.code_words);
  std::memcpy(loop.code_masks, mine.data(), sizeof loop.code_masks);
  loop.code_first = first;
  loop.code_run = 1;
}

// AF, BC, DE and HL as one word, for comparing the registers a pass reads all at once.
uint64_t main_registers(const CpuState& cpu) {
  return uint64_t{cpu.af} | uint64_t{cpu.bc} << 16 | uint64_t{cpu.de} << 32 | uint64_t{cpu.hl} << 48;
}
void set_main_registers(CpuState& cpu, uint64_t word) {
  cpu.af = static_cast<uint16_t>(word);
  cpu.bc = static_cast<uint16_t>(word >> 16);
  cpu.de = static_cast<uint16_t>(word >> 32);
  cpu.hl = static_cast<uint16_t>(word >> 48);
}
// Where a register, by its number in an opcode (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A), stands in
// that word: the high byte of its pair for B, D, H and A.
unsigned register_shift(uint8_t r) {
  if (r == REG_A) return 8;
  return 16 * (r >> 1) + 16 + ((r & 1) ? 0 : 8);
}
uint64_t register_bytes(uint8_t r) { return uint64_t{0xFF} << register_shift(r); }

// The counting register, in that word.
uint8_t counter_in(uint64_t registers, const EdgeLoop& loop) {
  return static_cast<uint8_t>(registers >> loop.counter_shift);
}
uint64_t with_counter(uint64_t registers, const EdgeLoop& loop, uint8_t value) {
  return (registers & ~(uint64_t{0xFF} << loop.counter_shift)) | uint64_t{value} << loop.counter_shift;
}
uint8_t counter_get(const CpuState& cpu, const EdgeLoop& loop) { return counter_in(main_registers(cpu), loop); }
void counter_set(CpuState& cpu, const EdgeLoop& loop, uint8_t value) {
  set_main_registers(cpu, with_counter(main_registers(cpu), loop, value));
}
// The counter's byte and the flags its step sets.
uint64_t counter_bytes(const EdgeLoop& loop) {
  return loop.counter == NO_COUNTER ? 0 : register_bytes(loop.counter) | loop.counter_flags;
}
// The bits of that word a pass reads first: its live registers, and its live flags but those the
// counter's step sets.
uint64_t live_bytes(const EdgeLoop& loop) {
  uint64_t bytes = static_cast<uint8_t>(loop.live_flags & ~loop.counter_flags);
  for (uint8_t r = 0; r < 8; ++r)
    if (r != 6 && (loop.live_regs & reg_bit(r))) bytes |= register_bytes(r);
  return bytes;
}
// The same for what a pass writes.
uint64_t written_bytes(const EdgeLoop& loop) {
  uint64_t bytes = loop.written_flags;
  for (uint8_t r = 0; r < 8; ++r)
    if (r != 6 && (loop.written_regs & reg_bit(r))) bytes |= register_bytes(r);
  return bytes;
}

// The hints for a head after its loop was found in (or decoded into) slot k.
void hint_found(uint8_t (&hints)[2], uint8_t k) {
  if (hints[0] == k) return;
  hints[1] = hints[0];
  hints[0] = k;
}

// The slot holding the loop whose read ends at head, if one does. A loader reads at the same
// few places edge after edge: the slots last found for a head are looked at first.
EdgeLoop* find_loop(Machine& m, uint16_t head) {
  TapeDeck& d = m.deck;
  auto usable = [&](const EdgeLoop& loop) { return loop.head == head && code_unchanged(m, loop); };
  uint8_t(&hints)[2] = d.edge_loop_hints[head % EDGE_LOOP_HINTS];
  if (usable(d.edge_loops[hints[0]])) return &d.edge_loops[hints[0]];
  auto found = [&](uint8_t k) {
    hint_found(hints, k);
    return &d.edge_loops[k];
  };
  if (usable(d.edge_loops[hints[1]])) return found(hints[1]);
  for (uint8_t k = 0; k < EDGE_LOOP_SLOTS; ++k)
    if (usable(d.edge_loops[k])) return found(k);
  return nullptr;
}

// The loop whose read ends at head, from the slots or decoded into the oldest one. The port
// (the read's high byte may be whatever the loop left in A) only times the I/O cycle.
EdgeLoop& loop_at(Machine& m, uint16_t head, uint16_t port) {
  TapeDeck& d = m.deck;
  if (EdgeLoop* found = find_loop(m, head)) {
    EdgeLoop& loop = *found;
    if (loop.port != port && loop.skippable) {
      loop.port = port;
      loop.cycles[loop.cycle_count - 1].address = port;
    }
    return loop;
  }
  hint_found(d.edge_loop_hints[head % EDGE_LOOP_HINTS], d.next_edge_loop);
  EdgeLoop& slot = d.edge_loops[d.next_edge_loop];
  d.next_edge_loop = static_cast<uint8_t>((d.next_edge_loop + 1) % EDGE_LOOP_SLOTS);
  edge_loop_decode(m, head, port, slot);
  slot.live_bytes = live_bytes(slot);
  slot.written_bytes = written_bytes(slot);
  slot.counter_bytes = counter_bytes(slot);
  if (slot.counter != NO_COUNTER) slot.counter_shift = static_cast<uint8_t>(register_shift(slot.counter));
  for (int i = 0; i < slot.read_cycle; ++i) slot.read_cycles += slot.cycles[i].length;
  if (slot.pass_cycles > 0) slot.pass_reciprocal = ((uint64_t{1} << 32) + slot.pass_cycles - 1) / slot.pass_cycles;
  if (!slot.skippable) slot.code_length = 0;  // remembered by its address alone
  note_code_run(slot);
  return slot;
}

// Works out which of a pass's cycles may wait, for the memory paged in now, unless that is done.
// The I/O cycle always may (a ULA port); whether its first T-state does too goes by the port,
// which the caller gives.
void time_pass(const Machine& m, EdgeLoop& loop) {
  if (loop.waits_valid && loop.waits_i == m.cpu.i && loop.waits_latch == m.paging.latch) return;
  loop.wait_count = 0;
  int32_t plain = 0;
  for (int i = 0; i < loop.cycle_count; ++i) {
    const EdgeLoopCycle& c = loop.cycles[i];
    const uint16_t address = c.ir ? static_cast<uint16_t>(m.cpu.i << 8) : c.address;
    const bool shared = address_contended(m, address);
    if (c.kind != EdgeLoopCycle::io && !shared) {
      plain += c.length;
      continue;
    }
    loop.waits[loop.wait_count++] = EdgeLoopWait{plain, c.kind, c.length};
    plain = 0;
  }
  loop.wait_after = plain;
  loop.phases_for = 0;
  loop.waits_valid = 1;
  loop.waits_i = m.cpu.i;
  loop.waits_latch = m.paging.latch;
}

// The T-state at which a pass starting at t ends, the ULA's waits included, as the processor's
// bus cycles would wait (see the bus helpers).
int32_t pass_end(const Machine& m, const EdgeLoop& loop, bool port_shared, int32_t t) {
  for (int i = 0; i < loop.wait_count; ++i) {
    const EdgeLoopWait& w = loop.waits[i];
    t += w.before;
    switch (w.kind) {
      case EdgeLoopCycle::memory:
        t += ula_delay(m, t) + w.length;
        break;
      case EdgeLoopCycle::internal:
        for (int k = 0; k < w.length; ++k) t += ula_delay(m, t) + 1;
        break;
      case EdgeLoopCycle::io:  // a ULA port: its second T-state onwards waits as shared memory
        if (port_shared) t += ula_delay(m, t);
        t += 1;
        t += ula_delay(m, t) + 3;
        break;
    }
  }
  return t + loop.wait_after;
}

// The processor as it stands at a read, kept for comparing the next read with (one_pass_apart
// reads no more than this). Field by field: each is read back as wide as the processor stored it,
// where a copy of the whole in wide words would stall on the stores the instruction just made.
void remember_read(CpuState& seen, const CpuState& now) {
  seen.af = now.af;
  seen.bc = now.bc;
  seen.de = now.de;
  seen.hl = now.hl;
  seen.ix = now.ix;
  seen.iy = now.iy;
  seen.pc = now.pc;
  seen.sp = now.sp;
  seen.af_alt = now.af_alt;
  seen.bc_alt = now.bc_alt;
  seen.de_alt = now.de_alt;
  seen.hl_alt = now.hl_alt;
  seen.iff = now.iff;
  seen.i = now.i;
  seen.r = now.r;
  seen.r_fetches = now.r_fetches;
  seen.t = now.t;
}

// The two cuts a pass apart agree: the same byte read, the clock and R a pass on, the counter
// one step on, and every other register and flag the same.
bool one_pass_apart(const Machine& m, const EdgeLoop& loop, bool port_shared, const CpuState& before,
                    const CpuState& now) {
  if (now.t != pass_end(m, loop, port_shared, before.t)) return false;
  if ((((now.r + now.r_fetches) - (before.r + before.r_fetches) - loop.fetches) & 0x7F) != 0) return false;
  CpuState stepped = before;
  if (loop.counter != NO_COUNTER)
    counter_set(stepped, loop, static_cast<uint8_t>(counter_get(stepped, loop) + loop.step));
  // The registers and flags the pass reads first, and all that no pass touches. (The address
  // latch and Q are never read by such a loop; each pass sets them as it goes.)
  if (((main_registers(stepped) ^ main_registers(now)) & loop.live_bytes) != 0) return false;
  return stepped.ix == now.ix && stepped.iy == now.iy &&
         stepped.sp == now.sp && stepped.pc == now.pc && stepped.af_alt == now.af_alt &&
         stepped.bc_alt == now.bc_alt && stepped.de_alt == now.de_alt && stepped.hl_alt == now.hl_alt &&
         stepped.iff == now.iff && stepped.i == now.i && (stepped.r & 0x80) == (now.r & 0x80);
}

// The flags INC or DEC leave for a result (the carry is the loop's own and is not among them).
uint8_t counter_step_flags(int8_t step, uint8_t result) {
  uint8_t f = flags_sz[result];
  if (step > 0) {
    if ((result & 0x0F) == 0) f |= FLAG_H;
    if (result == 0x80) f |= FLAG_PV;
  } else {
    f |= FLAG_N;
    if ((result & 0x0F) == 0x0F) f |= FLAG_H;
    if (result == 0x7F) f |= FLAG_PV;
  }
  return f;
}

// The T-state at which the port-reading instruction of a pass starting at t begins: its cycles
// before that, each waiting as the ULA makes it (none of them is the I/O cycle).
int32_t read_start(const Machine& m, const EdgeLoop& loop, int32_t t) {
  for (int i = 0; i < loop.read_cycle; ++i) {
    const EdgeLoopCycle& c = loop.cycles[i];
    const uint16_t address = c.ir ? static_cast<uint16_t>(m.cpu.i << 8) : c.address;
    if (!address_contended(m, address)) {
      t += c.length;
    } else if (c.kind == EdgeLoopCycle::internal) {
      for (int k = 0; k < c.length; ++k) t += ula_delay(m, t) + 1;
    } else {
      t += ula_delay(m, t) + c.length;
    }
  }
  return t;
}

static_assert(TIMING_48K.line_cycles <= EDGE_LOOP_LINE_CYCLES && TIMING_128K.line_cycles <= EDGE_LOOP_LINE_CYCLES);

// Where a pass starting at t stands in the display lines' repeating waits: the display line and
// its T-state from the line's first contended one, given the first line whose fetch stretch ends
// after t and that stretch's start. Its length and the start of its read are remembered by that
// T-state when it starts on a display line and ends within the next, also a display line; -1
// when it does not start on one with another after it.
int32_t line_phase(const Timing& timing, int32_t display_line, int32_t stretch, int32_t t) {
  int32_t line = display_line, phase = t - stretch;
  if (phase < 0) {
    --line;
    phase += timing.line_cycles;
  }
  return line >= 0 && line + 1 < ULA_DISPLAY_LINES ? phase : -1;
}

// The T-state at which a pass starting at t, at that point of its line, ends.
int32_t pass_end_at(const Machine& m, EdgeLoop& loop, bool port_shared, const Timing& timing, int32_t phase, int32_t t) {
  if (phase < 0) return pass_end(m, loop, port_shared, t);
  uint16_t& known = loop.phase_lengths[phase];
  if (known == 0) {
    const int32_t length = pass_end(m, loop, port_shared, t) - t;
    if (phase + length >= 2 * timing.line_cycles) return t + length;  // past the next line
    known = static_cast<uint16_t>(length);
  }
  return t + known;
}

// The same for the start of the pass's port read (which lies inside the pass).
int32_t read_start_at(const Machine& m, EdgeLoop& loop, const Timing& timing, int32_t phase, int32_t t) {
  if (phase < 0) return read_start(m, loop, t);
  uint16_t& known = loop.phase_reads[phase];
  if (known == 0) {
    const int32_t length = read_start(m, loop, t) - t + 1;  // stored one more, so that 0 means unknown
    if (phase + length >= 2 * timing.line_cycles) return t + length - 1;
    known = static_cast<uint16_t>(length);
  }
  return t + known - 1;
}

// Crossing a display line's fetch stretch: from a pass that starts d T-states before the stretch
// (d below a plain pass's length) to the first pass that starts after it. On every display line
// with another after it this takes the same passes and ends at the same T-state of the line, so
// it is remembered by d (crossing_passes 0 until worked out). No passes when it cannot be.
struct Crossing {
  int32_t passes = 0;
  int32_t end = 0;  // T-states after the stretch's start
};
Crossing stretch_crossing(const Machine& m, EdgeLoop& loop, bool port_shared, const Timing& timing, int32_t line,
                          int32_t stretch, int32_t d) {
  if (d >= EDGE_LOOP_CROSSINGS || line + 1 >= ULA_DISPLAY_LINES) return {};
  if (loop.crossing_passes[d] != 0) return {loop.crossing_passes[d], loop.crossing_ends[d]};
  Crossing crossing;
  int32_t t = stretch - d;
  while (t < stretch + ULA_FETCH_CYCLES) {
    t = pass_end_at(m, loop, port_shared, timing, line_phase(timing, line, stretch, t), t);
    ++crossing.passes;
  }
  crossing.end = t - stretch;
  if (crossing.end >= timing.line_cycles) return {};  // into the next line's stretch
  loop.crossing_passes[d] = static_cast<uint16_t>(crossing.passes);
  loop.crossing_ends[d] = static_cast<uint16_t>(crossing.end);
  return crossing;
}

// n / the loop's plain pass length, by the rounded-up reciprocal: exact for every n below
// 2^32 / pass_cycles (and pass_cycles is far below 4096), and much cheaper than a division,
// which would otherwise be made at every edge.
int32_t whole_passes(const EdgeLoop& loop, int32_t n) {
  if (n <= 0) return 0;
  if (n >= (1 << 20)) return n / loop.pass_cycles;
  return static_cast<int32_t>((static_cast<uint64_t>(n) * loop.pass_reciprocal) >> 32);
}

// The passes that may be made at once from the cut at the present T-state, and the T-state
// after them: all of them read before the slice's end (the next edge), and they leave the
// counter at least one step short of zero when reaching it leaves the loop. Outside the ULA's
// fetch stretches passes take their plain length and go in bulk; a pass that may meet one is
// timed cycle by cycle.
int32_t passes_ahead(const Machine& m, EdgeLoop& loop, bool port_shared, int32_t& t) {
  int32_t most = INT32_MAX;
  if (loop.leaves_at_zero) {
    // A test may see the count as it stands now or after any of the passes: none may be 0.
    const uint8_t c = counter_get(m.cpu, loop);
    const int32_t to_zero = loop.step > 0 ? (256 - c) & 0xFF : c;
    most = to_zero - 1;
  }
  const Timing& timing = model_timing(m.model);
  const int32_t limit = m.cpu.slice_end;
  const uint8_t phases_for = static_cast<uint8_t>(1 + port_shared + (m.model == Model::Spectrum128 ? 2 : 0));
  if (loop.phases_for != phases_for) {
    std::fill(std::begin(loop.phase_lengths), std::end(loop.phase_lengths), 0);
    std::fill(std::begin(loop.phase_reads), std::end(loop.phase_reads), 0);
    std::fill(std::begin(loop.crossing_passes), std::end(loop.crossing_passes), 0);
    loop.phases_for = phases_for;
  }
  // The first display line whose fetch stretch ends after t, and where that stretch starts;
  // followed line by line as the passes go.
  int32_t line = ula_first_fetch_line(timing, t);
  int32_t stretch = line < ULA_DISPLAY_LINES ? ula_fetch_start(timing, line) : INT32_MAX;
  int32_t passes = 0;
  while (passes < most) {
    while (line < ULA_DISPLAY_LINES && t >= stretch + ULA_FETCH_CYCLES) {
      ++line;
      stretch = line < ULA_DISPLAY_LINES ? stretch + timing.line_cycles : INT32_MAX;
    }
    if (stretch > t) {
      const int32_t clear = std::min(stretch, limit);
      const int32_t bulk = std::min(whole_passes(loop, clear - t), most - passes);
      if (bulk > 0) {
        t += bulk * loop.pass_cycles;
        passes += bulk;
        continue;
      }
    }
    // At the start of a fetch stretch: the passes across it at once, when they all end in time.
    if (stretch >= t && stretch - t < loop.pass_cycles) {
      const Crossing crossing = stretch_crossing(m, loop, port_shared, timing, line, stretch, stretch - t);
      if (crossing.passes > 0 && stretch + crossing.end <= limit && crossing.passes <= most - passes) {
        t = stretch + crossing.end;
        passes += crossing.passes;
        continue;
      }
    }
    // A pass that would end before the next stretch even unwaited waits nowhere.
    const bool plain = t + loop.pass_cycles <= stretch;
    const int32_t phase = plain ? -1 : line_phase(timing, line, stretch, t);
    const int32_t next = plain ? t + loop.pass_cycles : pass_end_at(m, loop, port_shared, timing, phase, t);
    if (next > limit) {
      // The slice ends at the first instruction boundary at or past its end, so a read that
      // starts before it still reads the level before the edge: that pass is made too.
      const int32_t read = plain ? t + loop.read_cycles : read_start_at(m, loop, timing, phase, t);
      if (read < limit) {
        t = next;
        ++passes;
      }
      break;
    }
    const int32_t length = next - t;
    const bool inside = stretch <= t;
    t = next;
    ++passes;
    // Inside a fetch stretch the waits repeat every 8 T-states: a pass that took a whole number
    // of 8s starts the next at the same point of the pattern, so every pass that ends inside the
    // stretch takes as long (a few at most: the stretch is 128 T-states).
    if (inside && length % 8 == 0) {
      const int32_t room = std::min(stretch + ULA_FETCH_CYCLES, limit);
      while (passes < most && room - t >= length) {
        t += length;
        ++passes;
      }
    }
  }
  return passes;
}

// The passes up to the next edge (or the count's way out) made at once, from a cut at which the
// loop is known to repeat: the read at the cut was the second of two a pass apart, or
// (from_first_read) the first since the tape's last edge in a loop proven before.
void run_forward(Machine& m, EdgeLoop& loop, bool port_shared, bool counted, bool from_first_read) {
  int32_t t = m.cpu.t;
  const int32_t passes = passes_ahead(m, loop, port_shared, t);
  if (passes <= 0) return;
  uint64_t registers = main_registers(m.cpu);
  const bool counts = loop.counter != NO_COUNTER;
  const uint8_t count = counts ? counter_in(registers, loop) : 0;
  int32_t repeated = passes;
  if (from_first_read) {
    // The first pass leaves what it writes as the passes left it when the loop was proven, and
    // ends in a read that the deck's loader detection takes as any second read at a site: it
    // is counted as that counts a read, from the registers the pass leaves.
    const uint64_t written = loop.written_bytes & ~loop.counter_bytes;
    registers = (registers & ~written) | (loop.proven_registers & written);
    if (counts) registers = with_counter(registers, loop, static_cast<uint8_t>(count + loop.step));
    set_main_registers(m.cpu, registers);
    counted = tape_port_read(m);
    ++(m.cpu.pc < 0x4000 ? m.key_script.rom_reads : m.key_script.program_reads);
    --repeated;
  }
  m.cpu.t = t;
  m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + passes * loop.fetches);
  if (counts) {
    // The counter and the flags its last step set (F is the word's low byte).
    const uint8_t after = static_cast<uint8_t>(count + passes * loop.step);
    registers = with_counter(registers, loop, after);
    registers = (registers & ~uint64_t{loop.counter_flags}) | (counter_step_flags(loop.step, after) & loop.counter_flags);
    set_main_registers(m.cpu, registers);
  }
  tape_port_reads_repeated(m, static_cast<uint32_t>(repeated), counted);
  m.forward_passes += static_cast<uint64_t>(passes);
}

}  // namespace

void tape_edge_loop(Machine& m, uint16_t port, uint8_t value, bool counted) {
  TapeDeck& d = m.deck;
  // Reads that reach more than the ULA (the AY's read port, the 128K's paging latch) have
  // effects of their own at every pass.
  if ((port & 0xC002) == 0xC000 || (m.model == Model::Spectrum128 && is_paging_port(port))) return;
  const bool seen = d.seen_valid && d.seen_cpu.pc == m.cpu.pc && d.seen_value == value;
  d.seen_valid = 1;
  d.seen_value = value;
  EdgeLoop& loop = loop_at(m, m.cpu.pc, port);
  if (!loop.skippable) {
    // Nothing to compare the next read with: a read here again finds the same loop, not
    // skippable either, and a read elsewhere is no second read of this one.
    d.seen_valid = 0;
    return;
  }
  time_pass(m, loop);
  const bool port_shared = address_contended(m, port);
  if (seen && one_pass_apart(m, loop, port_shared, d.seen_cpu, m.cpu)) {
    // Proven: remembered, so that the loop may run forward from its first read next time.
    loop.proven = 1;
    loop.proven_value = value;
    loop.proven_port = port;
    loop.proven_registers = main_registers(m.cpu);
    run_forward(m, loop, port_shared, counted, false);
  } else if (!seen && loop.proven && value == loop.proven_value &&
             ((main_registers(m.cpu) ^ loop.proven_registers) & loop.live_bytes & ~loop.counter_bytes) == 0) {
    // The first read since the tape's last edge, in a loop proven before, reading the level it
    // read then, with every register and flag a pass reads as they were then: a pass from here
    // goes as the passes went then, and leaves what it writes as they left it. That includes the
    // port the passes read (its high byte may be what a pass leaves in A), which times their
    // I/O cycles; this read's own may have been another.
    run_forward(m, loop, address_contended(m, loop.proven_port), counted, true);
  }
  remember_read(d.seen_cpu, m.cpu);
}

void tape_edge_loop_forget(Machine& m) { m.deck.seen_valid = 0; }
