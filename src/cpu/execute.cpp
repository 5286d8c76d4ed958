// The Z80's execution loop: power-on state, running whole instructions up to a T-state of the
// frame, and accepting interrupts with their own bus cycles.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/execute_slice.h"
#include "video/screen_write.h"

namespace {

// Where the accepted interrupt or NMI takes pc; the return address has been pushed.
void interrupt_respond(Machine& m, uint16_t vector) {
  if (vector == VECTOR_NMI) {
    m.cpu.iff &= static_cast<uint8_t>(~IFF1_BIT);  // IFF2 remembers the state for RETN
    m.cpu.pc = m.cpu.memptr = 0x0066;
    return;
  }
  m.cpu.iff &= static_cast<uint8_t>(~(IFF1_BIT | IFF2_BIT));
  if (m.cpu.iff & 0x04) {  // mode 2: the vector table entry at I * 256 + the bus byte
    const uint16_t address = static_cast<uint16_t>(m.cpu.i << 8 | (vector & 0xFF));
    const uint8_t low = bus_read<true>(m, address);
    m.cpu.pc = m.cpu.memptr = static_cast<uint16_t>(low | bus_read<true>(m, static_cast<uint16_t>(address + 1)) << 8);
  } else if (m.cpu.iff & 0x02) {  // mode 1
    m.cpu.pc = m.cpu.memptr = 0x0038;
  } else if (vector <= 0xFF && (vector & 0xC7) == 0xC7) {
    // Mode 0 executes the bus byte; only an RST opcode does anything, anything else leaves pc
    // where it was (the return address has been pushed all the same).
    m.cpu.pc = m.cpu.memptr = static_cast<uint16_t>(vector & 0x38);
  }
}

}  // namespace

void bus_wait(Machine& m) { m.cpu.t += ula_delay(m, m.cpu.t); }

void bus_wait_each(Machine& m, int count) {
  for (int i = 0; i < count; ++i) m.cpu.t += ula_delay(m, m.cpu.t) + 1;
}

void bus_write_shared(Machine& m, uint16_t address, uint8_t value) {
  bus_wait(m);
  m.cpu.t += 3;
  if (screen_write_needs_drawing(m, address, m.cpu.t)) beam_draw_until(m, m.cpu.t);
  mem_write(m, address, value);
}

void bus_io_odd_contended(Machine& m, uint16_t port) {
  if (address_contended(m, port))
    bus_wait_each(m, 4);
  else
    m.cpu.t += 4;
}

void cpu_reset(Machine& m) {
  m.cpu = CpuState{};
  m.cpu.sp = 0xF000;
  m.cpu.q_pc = 0xFFFF;  // no instruction has computed flags: Q is 0 for the first one, at 0
  m.cpu.no_interrupt_at = -1;
}

int32_t cpu_execute_until(Machine& m, int32_t until) {
  m.cpu.until = until;
  if (m.pc_watch.armed) [[unlikely]]
    cpu_execute_watched(m);
  else
    execute_slice<false>(m);
  return until - m.cpu.t;
}

int32_t cpu_execute(Machine& m, int32_t budget) { return cpu_execute_until(m, m.cpu.t + budget); }

void cpu_interrupt(Machine& m, uint16_t vector) {
  // Any interrupt ends a HALT, even one that is then refused.
  if (m.cpu.iff & HALTED) {
    ++m.cpu.pc;
    m.cpu.iff &= static_cast<uint8_t>(~HALTED);
  }
  if (!(m.cpu.iff & IFF1_BIT) && vector != VECTOR_NMI) return;
  // The acknowledge is an opcode fetch of its own, and refreshes like one: 5 T-states for the
  // NMI (its data ignored), 7 for the interrupt (two wait states, the last with the refresh
  // address on the bus). Then the pushes, and in mode 2 the two reads of the vector.
  ++m.cpu.r_fetches;
  refresh_sync(m);
  bus_contend<true>(m, m.cpu.pc);
  if (vector == VECTOR_NMI) {
    m.cpu.t += 5;
  } else {
    m.cpu.t += 6;
    bus_ir<true>(m, 1);
  }
  cpu_push<true>(m, m.cpu.pc);
  // The response computes no flags: Q is 0 for the handler's first instruction and, should the
  // handler compute none either, for the one it returns to. Mark an address that is neither.
  const uint16_t return_address = m.cpu.pc;
  interrupt_respond(m, vector);
  m.cpu.q_pc = static_cast<uint16_t>(return_address + 1);
  if (m.cpu.q_pc == m.cpu.pc) m.cpu.q_pc = static_cast<uint16_t>(return_address + 2);
}

void cpu_interrupt_window(Machine& m, int32_t length, uint8_t vector) {
  while (m.cpu.t < length && !m.pc_watch.hit) {
    // The line is sampled at every instruction boundary, except right after EI or a prefix.
    if (m.cpu.t != m.cpu.no_interrupt_at && (m.cpu.iff & (IFF1_BIT | HALTED))) {
      cpu_interrupt(m, vector);
      return;
    }
    cpu_execute_until(m, m.cpu.t + 1);  // one instruction (or one halted fetch)
  }
}
