// The Z80's CB page: rotates and shifts (the undocumented SLL included), BIT, RES and SET on a
// register or on the byte at HL. Built into the main page's loop (unprefixed.cpp) rather than
// called: loaders and games use it between nearly every other instruction, and a call would make
// the loop store and reload what it carries in registers.
#pragma once
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/opcode_cases.h"

namespace cb_page {

// Second byte's fields: x = the group, y = the operation or bit number, z = the operand.
constexpr unsigned field_y(uint8_t op) { return (op >> 3) & 7; }
constexpr unsigned field_z(uint8_t op) { return op & 7; }

// Rotate or shift by the rule of y; RL and RR take the carry as it stood before.
[[gnu::always_inline]] inline void rotate_register(Machine& m, unsigned y, unsigned z) {
  uint8_t k;
  const uint8_t r = rot_apply(m, y, reg8(m, z), k);
  set_reg8(m, z, r);
  rot_flags(m, r, k);
}

// The (HL) forms read the byte once and write it back once; a write into the ROM is dropped,
// but the flags are those of the result all the same.
// The byte at HL read, one internal T-state at HL, then (but for BIT) the result written back.
template <bool CONTENDED>
[[gnu::always_inline]] inline uint8_t read_modify(Machine& m) {
  const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
  bus_idle<CONTENDED>(m, m.cpu.hl, 1);
  return v;
}

template <bool CONTENDED>
[[gnu::always_inline]] inline void rotate_memory(Machine& m, unsigned y) {
  uint8_t k;
  const uint8_t res = rot_apply(m, y, read_modify<CONTENDED>(m), k);
  rot_flags(m, res, k);
  bus_write<CONTENDED>(m, m.cpu.hl, res);
}

}  // namespace cb_page

// One CB instruction, its prefix fetched.
template <bool CONTENDED>
[[gnu::always_inline]] inline void cb_instruction(Machine& m) {
  using namespace cb_page;
  const uint8_t op = bus_fetch_opcode<CONTENDED>(m);
  switch (op) {
    // ---- 0x00-0x3F: RLC RRC RL RR SLA SRA SLL SRL ----
    OPCODES_R(0x00, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x06:
      rotate_memory<CONTENDED>(m, 0);
      break;
    OPCODES_R(0x08, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x0E:
      rotate_memory<CONTENDED>(m, 1);
      break;
    OPCODES_R(0x10, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x16:
      rotate_memory<CONTENDED>(m, 2);
      break;
    OPCODES_R(0x18, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x1E:
      rotate_memory<CONTENDED>(m, 3);
      break;
    OPCODES_R(0x20, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x26:
      rotate_memory<CONTENDED>(m, 4);
      break;
    OPCODES_R(0x28, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x2E:
      rotate_memory<CONTENDED>(m, 5);
      break;
    OPCODES_R(0x30, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x36:
      rotate_memory<CONTENDED>(m, 6);
      break;
    OPCODES_R(0x38, rotate_register(m, field_y(OP), field_z(OP));)
    case 0x3E:
      rotate_memory<CONTENDED>(m, 7);
      break;

    // ---- 0x40-0x7F: BIT y,r ----
    OPCODES_R(0x40, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x48, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x50, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x58, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x60, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x68, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x70, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    OPCODES_R(0x78, bit_test(m, field_y(OP), reg8(m, field_z(OP)), reg8(m, field_z(OP)));)
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x76: case 0x7E:
      // Bits 5 and 3 show the address latch, left by whatever instruction last set it.
      bit_test(m, field_y(op), read_modify<CONTENDED>(m), hi(m.cpu.memptr));
      break;

    // ---- 0x80-0xBF: RES y,r; flags untouched ----
    OPCODES_R(0x80, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0x88, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0x90, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0x98, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0xA0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0xA8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0xB0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    OPCODES_R(0xB8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) & ~(1u << field_y(OP))));)
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(read_modify<CONTENDED>(m) & ~(1u << field_y(op))));
      break;

    // ---- 0xC0-0xFF: SET y,r; flags untouched ----
    OPCODES_R(0xC0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xC8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xD0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xD8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xE0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xE8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xF0, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    OPCODES_R(0xF8, set_reg8(m, field_z(OP), static_cast<uint8_t>(reg8(m, field_z(OP)) | 1u << field_y(OP)));)
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(read_modify<CONTENDED>(m) | 1u << field_y(op)));
      break;
  }
}
