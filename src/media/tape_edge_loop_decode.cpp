// Working out a tape loader's edge-waiting loop from its code (see tape_edge_loop.h).
//
// A pass is cut at the end of the loop's port read: from there the read instruction completes
// (its register takes the byte), the path runs back round to the read, and the read's own bus
// cycles end the pass. What varies from pass to pass is "tainted": the counter, and the flags
// its INC or DEC sets. The decoder follows the taint through the pass and accepts the loop only
// if nothing tainted reaches a register, a port or a decision, except the counter's own step and
// a test of its zero flag that leaves the loop.
#include "media/tape_edge_loop_decode.h"

#include <algorithm>
#include <bit>

#include "cpu/cpu_state.h"
#include "cpu/tables.h"
#include "machine/machine.h"

namespace {

constexpr int LONGEST_PASS = 16;    // instructions on the path, the read not included
constexpr int SEARCH_BUDGET = 256;  // instructions the path search may decode
constexpr uint8_t NO_COUNTER = EDGE_LOOP_NO_COUNTER;
constexpr uint8_t REG_A = EDGE_LOOP_REG_A;
constexpr uint8_t REG_B = 0;
constexpr uint8_t reg_bit(unsigned r) { return edge_loop_reg_bit(r); }


// One instruction on a pass's path: what it reads and writes (registers by their number in an
// opcode, as bits; flags as in F) and what it costs.
struct Step {
  uint16_t at = 0;
  uint8_t length = 1;
  uint8_t regs_read = 0, regs_written = 0;
  uint8_t flags_read = 0, flags_written = 0;
  uint8_t cycles = 0;      // when nothing waits; a taken relative jump adds its 5 below
  uint8_t fetches = 1;
  uint8_t counts = 0;      // 1: INC or DEC of a register; 2: DJNZ
  int8_t step = 0;         // what INC, DEC or DJNZ adds
  uint8_t condition = 0xFF;  // the condition number a conditional instruction tests
  uint8_t is_return = 0;     // RET cc: taken, it leaves the loop
  uint8_t has_target = 0;
  uint16_t target = 0;
  uint8_t taken = 0;       // on the path: the jump is taken
  uint8_t operands = 0;    // bytes read after the opcode
  uint8_t ir_cycle = 0;    // one internal cycle with the refresh address after the fetch
  uint8_t reads_port = 0;  // the loop's own port read: an I/O cycle ends it
};

// The flag each condition number tests: NZ, Z, NC, C, PO, PE, P, M.
constexpr uint8_t CONDITION_FLAG[8] = {FLAG_Z, FLAG_Z, FLAG_C, FLAG_C, FLAG_PV, FLAG_PV, FLAG_S, FLAG_S};

uint8_t code_byte(const Machine& m, uint16_t at) { return m.memory[at]; }

// Decodes the instruction at `at` if it may be part of a pass; false for anything else.
bool decode(const Machine& m, uint16_t at, Step& s) {
  s = Step{};
  s.at = at;
  const uint8_t op = code_byte(m, at);
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  s.cycles = cycles_main[op];
  const auto relative = [&] {
    s.length = 2;
    s.operands = 1;
    s.has_target = 1;
    s.target = static_cast<uint16_t>(at + 2 + static_cast<int8_t>(code_byte(m, static_cast<uint16_t>(at + 1))));
  };
  const auto alu = [&](unsigned operation) {
    s.regs_read |= reg_bit(REG_A);
    if (operation == 1 || operation == 3) s.flags_read = FLAG_C;  // ADC, SBC
    if (operation != 7) s.regs_written = reg_bit(REG_A);          // CP keeps A
    s.flags_written = 0xFF;
  };
  if (op == 0x00) return true;  // NOP
  if (op == 0x10) {             // DJNZ
    relative();
    s.ir_cycle = 1;
    s.regs_read = s.regs_written = reg_bit(REG_B);
    s.counts = 2;
    s.step = -1;
    s.condition = 0;
    return true;
  }
  if (op == 0x18) {  // JR
    relative();
    s.taken = 1;
    return true;
  }
  if (x == 0 && z == 0 && y >= 4) {  // JR cc
    relative();
    s.condition = static_cast<uint8_t>(y - 4);
    s.flags_read = CONDITION_FLAG[y - 4];
    return true;
  }
  if (x == 0 && (z == 4 || z == 5) && y != 6) {  // INC r, DEC r
    s.regs_read = s.regs_written = reg_bit(y);
    s.flags_written = static_cast<uint8_t>(~FLAG_C);
    s.counts = 1;
    s.step = z == 4 ? 1 : -1;
    return true;
  }
  if (x == 0 && z == 6 && y != 6) {  // LD r,n
    s.length = 2;
    s.operands = 1;
    s.regs_written = reg_bit(y);
    return true;
  }
  if (x == 0 && z == 7 && (y <= 3 || y == 5)) {  // RLCA, RRCA, RLA, RRA, CPL
    s.regs_read = s.regs_written = reg_bit(REG_A);
    s.flags_written = y == 5 ? FLAG_H | FLAG_N | FLAGS_53 : FLAG_H | FLAG_N | FLAG_C | FLAGS_53;
    if (y == 2 || y == 3) s.flags_read = FLAG_C;
    return true;
  }
  if (x == 1 && y != 6 && z != 6) {  // LD r,r'
    s.regs_read = reg_bit(z);
    s.regs_written = reg_bit(y);
    return true;
  }
  if (x == 2 && z != 6) {  // ALU A,r
    alu(y);
    s.regs_read |= reg_bit(z);
    return true;
  }
  if (x == 3 && z == 6) {  // ALU A,n
    s.length = 2;
    s.operands = 1;
    alu(y);
    return true;
  }
  if (x == 3 && z == 0) {  // RET cc: on the path it is never taken
    s.condition = static_cast<uint8_t>(y);
    s.flags_read = CONDITION_FLAG[y];
    s.is_return = 1;
    s.ir_cycle = 1;
    return true;
  }
  if (op == 0xC3 || (x == 3 && z == 2)) {  // JP nn, JP cc,nn
    s.length = 3;
    s.operands = 2;
    s.has_target = 1;
    s.target = static_cast<uint16_t>(code_byte(m, static_cast<uint16_t>(at + 1)) |
                                     code_byte(m, static_cast<uint16_t>(at + 2)) << 8);
    if (op == 0xC3) {
      s.taken = 1;
    } else {
      s.condition = static_cast<uint8_t>(y);
      s.flags_read = CONDITION_FLAG[y];
    }
    return true;
  }
  if (op == 0xCB) {
    const uint8_t op2 = code_byte(m, static_cast<uint16_t>(at + 1));
    const unsigned x2 = op2 >> 6, y2 = (op2 >> 3) & 7, z2 = op2 & 7;
    if (z2 == 6) return false;  // (HL)
    s.length = 2;
    s.fetches = 2;
    s.cycles = cycles_cb[op2];
    s.regs_read = reg_bit(z2);
    if (x2 == 1) {  // BIT
      s.flags_written = static_cast<uint8_t>(~FLAG_C);
    } else {        // rotates and shifts, RES, SET
      s.regs_written = reg_bit(z2);
      if (x2 == 0) {
        s.flags_written = 0xFF;
        if (y2 == 2 || y2 == 3) s.flags_read = FLAG_C;  // RL, RR
      }
    }
    return true;
  }
  return false;
}

// The port-reading instruction that ends at `head`: IN A,(n) or IN r,(C). Its own bus cycles end
// the pass; what it writes opens the next one.
bool decode_read(const Machine& m, uint16_t head, Step& read, Step& completion) {
  const uint16_t at = static_cast<uint16_t>(head - 2);
  read = Step{};
  completion = Step{};
  read.at = at;
  read.length = 2;
  read.reads_port = 1;
  completion.fetches = 0;
  if (code_byte(m, at) == 0xDB) {
    read.cycles = cycles_main[0xDB];
    read.operands = 1;
    read.regs_read = reg_bit(REG_A);  // the port's high byte
    completion.regs_written = reg_bit(REG_A);
    return true;
  }
  const uint8_t op2 = code_byte(m, static_cast<uint16_t>(at + 1));
  if (code_byte(m, at) != 0xED || (op2 & 0xC7) != 0x40) return false;
  read.cycles = cycles_ed[op2];
  read.fetches = 2;
  read.regs_read = reg_bit(REG_B) | reg_bit(1);  // BC is the port
  const unsigned r = (op2 >> 3) & 7;
  if (r != 6) completion.regs_written = reg_bit(r);  // IN F,(C) sets the flags alone
  completion.flags_written = static_cast<uint8_t>(~FLAG_C);
  return true;
}

// The one path from `at` back to the read at `read_at`, by depth-first search: every
// conditional instruction tried both ways (a RET cc only untaken). More than one path, or none
// within LONGEST_PASS instructions, and the code is not a loop this runs forward.
struct PathSearch {
  PathSearch(const Machine& machine, uint16_t read) : m(machine), read_at(read) {}
  const Machine& m;
  uint16_t read_at;
  int budget = SEARCH_BUDGET;
  int found = 0;
  Step trail[LONGEST_PASS];
  Step path[LONGEST_PASS];
  int path_length = 0;

  void walk(uint16_t at, int depth) {
    if (found > 1 || budget <= 0) return;
    if (at == read_at) {
      if (++found == 1) {
        std::copy(trail, trail + depth, path);
        path_length = depth;
      }
      return;
    }
    if (depth == LONGEST_PASS) return;
    --budget;
    Step s;
    if (!decode(m, at, s)) return;
    const auto go = [&](bool taken) {
      s.taken = taken;
      trail[depth] = s;
      walk(taken ? s.target : static_cast<uint16_t>(at + s.length), depth + 1);
    };
    if (s.condition == 0xFF) {
      go(s.taken != 0);  // JR and JP go, everything else falls through
    } else {
      go(false);
      if (!s.is_return) go(true);
    }
  }
};

// Which way of a conditional instruction stays in the loop when its flag is the counter's zero
// flag: the loop goes on only while the count is not zero.
bool continues_on_nonzero(const Step& s) {
  if (s.counts == 2) return s.taken;                      // DJNZ goes round while B is not 0
  return (s.condition == 0 && s.taken) || (s.condition == 1 && !s.taken);  // NZ taken, Z not
}

struct Taint {
  uint8_t regs = 0;
  uint8_t flags = 0;
  bool zero_from_counter = false;
  bool operator==(const Taint&) const = default;
};

// Follows the taint through one pass from the state at the cut; false if it reaches anything
// but the counter's step and its zero test.
bool taint_pass(const Step* steps, int count, uint8_t counter, Taint& taint, EdgeLoop& loop) {
  for (int i = 0; i < count; ++i) {
    const Step& s = steps[i];
    const bool is_counter_step = s.counts != 0 && counter != NO_COUNTER && s.regs_written == reg_bit(counter);
    if (is_counter_step && s.counts == 1) {
      taint.flags |= s.flags_written;
      taint.zero_from_counter = true;
      continue;
    }
    if (is_counter_step) {  // DJNZ: decides by B alone
      if (!continues_on_nonzero(s)) return false;
      loop.leaves_at_zero = 1;
      continue;
    }
    if (s.condition != 0xFF && (s.flags_read & taint.flags)) {
      if (s.flags_read != FLAG_Z || !taint.zero_from_counter || !continues_on_nonzero(s)) return false;
      loop.leaves_at_zero = 1;
      continue;
    }
    if ((s.regs_read & taint.regs) || (s.flags_read & taint.flags)) return false;
    taint.regs &= static_cast<uint8_t>(~s.regs_written);
    taint.flags &= static_cast<uint8_t>(~s.flags_written);
    if (s.flags_written & FLAG_Z) taint.zero_from_counter = false;
  }
  return true;
}

// A step's bus cycles, as the processor performs them, appended to the loop's list.
bool append_cycles(const Step& s, EdgeLoop& loop) {
  const auto add = [&](EdgeLoopCycle::Kind kind, uint16_t address, uint8_t length, bool ir = false) {
    if (loop.cycle_count == EDGE_LOOP_CYCLES) return false;
    loop.cycles[loop.cycle_count++] = EdgeLoopCycle{kind, length, static_cast<uint8_t>(ir), address};
    return true;
  };
  bool ok = true;
  for (int i = 0; i < s.fetches; ++i) ok = ok && add(EdgeLoopCycle::memory, static_cast<uint16_t>(s.at + i), 4);
  if (s.ir_cycle) ok = ok && add(EdgeLoopCycle::internal, 0, 1, true);
  for (int i = 0; i < s.operands; ++i)
    ok = ok && add(EdgeLoopCycle::memory, static_cast<uint16_t>(s.at + s.fetches + i), 3);
  // A relative jump taken: five internal cycles with the displacement's address on the bus.
  if (s.taken && s.length == 2 && s.operands == 1 && s.has_target)
    ok = ok && add(EdgeLoopCycle::internal, static_cast<uint16_t>(s.at + 1), 5);
  if (s.reads_port) ok = ok && add(EdgeLoopCycle::io, loop.port, 4);
  return ok;
}

// Works out the loop whose read ends at head, or marks it as one not to run forward.
}  // namespace

void edge_loop_decode(const Machine& m, uint16_t head, uint16_t port, EdgeLoop& loop) {
  loop = EdgeLoop{};
  loop.head = head;
  loop.port = port;
  Step read, completion;
  if (!decode_read(m, head, read, completion)) return;
  PathSearch search(m, read.at);
  search.walk(head, 0);
  if (search.found != 1) return;

  // The pass in order: the read's completion, the path, the read's own cycles.
  Step steps[LONGEST_PASS + 2];
  int count = 0;
  steps[count++] = completion;
  for (int i = 0; i < search.path_length; ++i) steps[count++] = search.path[i];
  steps[count++] = read;

  uint8_t counter = NO_COUNTER;
  for (int i = 0; i < count; ++i) {
    if (!steps[i].counts) continue;
    if (counter != NO_COUNTER) return;  // two counting instructions
    counter = steps[i].counts == 2 ? REG_B : static_cast<uint8_t>(std::countr_zero(steps[i].regs_written));
    loop.step = steps[i].step;
  }
  loop.counter = counter;

  // The flags tainted at the cut are those the pass leaves tainted at its end: go round until
  // that settles (taint only grows, over at most eight flag bits).
  Taint start{counter == NO_COUNTER ? uint8_t{0} : reg_bit(counter), 0, false};
  for (int round = 0;; ++round) {
    Taint end = start;
    loop.leaves_at_zero = 0;
    if (!taint_pass(steps, count, counter, end, loop)) return;
    if (end.regs != start.regs) return;  // something but the counter varies from pass to pass
    if (end.flags == start.flags && end.zero_from_counter == start.zero_from_counter) break;
    if (round == 8) return;
    start.flags = end.flags;
    start.zero_from_counter = end.zero_from_counter;
  }
  loop.counter_flags = start.flags;
  uint8_t written_regs = 0, written_flags = 0;
  for (int i = 0; i < count; ++i) {
    loop.live_regs |= static_cast<uint8_t>(steps[i].regs_read & ~written_regs);
    loop.live_flags |= static_cast<uint8_t>(steps[i].flags_read & ~written_flags);
    written_regs |= steps[i].regs_written;
    written_flags |= steps[i].flags_written;
  }
  loop.written_regs = written_regs;
  loop.written_flags = written_flags;

  int bytes = 0;
  for (int i = 1; i < count; ++i) {
    const Step& s = steps[i];
    if (i == count - 1) loop.read_cycle = loop.cycle_count;
    if (!append_cycles(s, loop)) return;
    loop.pass_cycles += s.cycles + ((s.taken && s.length == 2 && s.condition != 0xFF) ? 5 : 0);
    loop.fetches = static_cast<uint8_t>(loop.fetches + s.fetches);
    for (int b = 0; b < s.length; ++b) {
      if (bytes == EDGE_LOOP_CODE) return;
      loop.code_at[bytes] = static_cast<uint16_t>(s.at + b);
      loop.code[bytes] = code_byte(m, static_cast<uint16_t>(s.at + b));
      ++bytes;
    }
  }
  loop.code_length = static_cast<uint8_t>(bytes);
  int32_t cycle_sum = 0;
  for (int i = 0; i < loop.cycle_count; ++i) cycle_sum += loop.cycles[i].length;
  if (cycle_sum != loop.pass_cycles) return;  // the cycles and the cost tables must agree
  loop.skippable = 1;
}

