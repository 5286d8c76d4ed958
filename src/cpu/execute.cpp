// The Z80's execution loop: power-on state, running whole instructions against a T-state budget
// (with the one-instruction window after EI and HALT), and accepting interrupts between slices.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/execute_slice.h"

namespace {

// Where the accepted interrupt or NMI takes pc; the return address has been pushed.
void interrupt_respond(Machine& m, uint16_t vector) {
  if (vector == VECTOR_NMI) {
    m.cpu.iff &= 0xDE;  // IFF2 remembers the state for RETN
    m.cpu.pc = m.cpu.memptr = 0x0066;
    return;
  }
  m.cpu.iff &= 0xD6;
  if (m.cpu.iff & 0x04) {  // mode 2: the vector table entry at I * 256 + the bus byte
    const uint16_t address = static_cast<uint16_t>(m.cpu.i << 8 | (vector & 0xFF));
    const uint8_t low = mem_read(m, address);
    m.cpu.pc = m.cpu.memptr = static_cast<uint16_t>(low | mem_read(m, static_cast<uint16_t>(address + 1)) << 8);
  } else if (m.cpu.iff & 0x02) {  // mode 1
    m.cpu.pc = m.cpu.memptr = 0x0038;
  } else if (vector <= 0xFF && (vector & 0xC7) == 0xC7) {
    // Mode 0 executes the bus byte; only an RST opcode does anything, anything else leaves pc
    // where it was (the return address has been pushed all the same).
    m.cpu.pc = m.cpu.memptr = static_cast<uint16_t>(vector & 0x38);
  }
}

}  // namespace

void cpu_reset(Machine& m) {
  m.cpu = CpuState{};
  m.cpu.sp = 0xF000;
  m.cpu.q_pc = 0xFFFF;  // no instruction has computed flags: Q is 0 for the first one, at 0
}

int32_t cpu_execute(Machine& m, int32_t budget) {
  if (m.pc_watch.armed) [[unlikely]]
    return cpu_execute_watched(m, budget);
  return execute_slice<false>(m, budget);
}

void cpu_interrupt(Machine& m, uint16_t vector) {
  // Any interrupt ends a HALT, even one that is then refused.
  if (m.cpu.iff & HALTED) {
    ++m.cpu.pc;
    m.cpu.iff &= static_cast<uint8_t>(~HALTED);
  }
  if (!(m.cpu.iff & IFF1_BIT) && vector != VECTOR_NMI) return;
  // The acknowledge cycle is an opcode fetch of its own, and refreshes like one.
  ++m.cpu.r_fetches;
  refresh_sync(m);
  cpu_push(m, m.cpu.pc);
  // The response computes no flags: Q is 0 for the handler's first instruction and, should the
  // handler compute none either, for the one it returns to. Mark an address that is neither.
  const uint16_t return_address = m.cpu.pc;
  interrupt_respond(m, vector);
  m.cpu.q_pc = static_cast<uint16_t>(return_address + 1);
  if (m.cpu.q_pc == m.cpu.pc) m.cpu.q_pc = static_cast<uint16_t>(return_address + 2);
}
