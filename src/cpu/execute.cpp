// The Z80's execution loop: power-on state, running whole instructions against a T-state budget
// (with the one-instruction window after EI and HALT), and accepting interrupts between slices.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/execute_slice.h"

namespace {

// Where the accepted interrupt or NMI takes pc; the return address has been pushed.
void interrupt_respond(uint16_t vector) {
  if (vector == VECTOR_NMI) {
    cpu.iff &= 0xDE;  // IFF2 remembers the state for RETN
    cpu.pc = cpu.memptr = 0x0066;
    return;
  }
  cpu.iff &= 0xD6;
  if (cpu.iff & 0x04) {  // mode 2: the vector table entry at I * 256 + the bus byte
    const uint16_t address = static_cast<uint16_t>(cpu.i << 8 | (vector & 0xFF));
    const uint8_t low = mem_read(address);
    cpu.pc = cpu.memptr = static_cast<uint16_t>(low | mem_read(static_cast<uint16_t>(address + 1)) << 8);
  } else if (cpu.iff & 0x02) {  // mode 1
    cpu.pc = cpu.memptr = 0x0038;
  } else if (vector <= 0xFF && (vector & 0xC7) == 0xC7) {
    // Mode 0 executes the bus byte; only an RST opcode does anything, anything else leaves pc
    // where it was (the return address has been pushed all the same).
    cpu.pc = cpu.memptr = static_cast<uint16_t>(vector & 0x38);
  }
}

}  // namespace

void cpu_reset() {
  cpu = CpuState{};
  cpu.sp = 0xF000;
  cpu.q_pc = 0xFFFF;  // no instruction has computed flags: Q is 0 for the first one, at 0
}

int32_t cpu_execute(int32_t budget) {
  if (machine.pc_watch.armed) [[unlikely]]
    return cpu_execute_watched(budget);
  return execute_slice<false>(budget);
}

void cpu_interrupt(uint16_t vector) {
  // Any interrupt ends a HALT, even one that is then refused.
  if (cpu.iff & HALTED) {
    ++cpu.pc;
    cpu.iff &= static_cast<uint8_t>(~HALTED);
  }
  if (!(cpu.iff & IFF1_BIT) && vector != VECTOR_NMI) return;
  // The acknowledge cycle is an opcode fetch of its own, and refreshes like one.
  ++cpu.r_fetches;
  refresh_sync();
  cpu_push(cpu.pc);
  // The response computes no flags: Q is 0 for the handler's first instruction and, should the
  // handler compute none either, for the one it returns to. Mark an address that is neither.
  const uint16_t return_address = cpu.pc;
  interrupt_respond(vector);
  cpu.q_pc = static_cast<uint16_t>(return_address + 1);
  if (cpu.q_pc == cpu.pc) cpu.q_pc = static_cast<uint16_t>(return_address + 2);
}
