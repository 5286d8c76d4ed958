// The Z80's CB page: rotates and shifts (the undocumented SLL included), BIT, RES and SET on a
// register or on the byte at HL.
#include "cpu/alu.h"
#include "cpu/cpu.h"

namespace {

// Second byte's fields: x = the group, y = the operation or bit number, z = the operand.
constexpr unsigned field_y(uint8_t op) { return (op >> 3) & 7; }
constexpr unsigned field_z(uint8_t op) { return op & 7; }

// Rotate or shift by the rule of y; RL and RR take the carry as it stood before.
inline void rotate_register(Machine& m, unsigned y, unsigned z) {
  uint8_t k;
  const uint8_t r = rot_apply(m, y, reg8(m, z), k);
  set_reg8(m, z, r);
  rot_flags(m, r, k);
}

// The (HL) forms read the byte once and write it back once; a write into the ROM is dropped,
// but the flags are those of the result all the same.
// The byte at HL read, one internal T-state at HL, then (but for BIT) the result written back.
template <bool CONTENDED>
inline uint8_t read_modify(Machine& m) {
  const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
  bus_idle<CONTENDED>(m, m.cpu.hl, 1);
  return v;
}

template <bool CONTENDED>
inline void rotate_memory(Machine& m, unsigned y) {
  uint8_t k;
  const uint8_t res = rot_apply(m, y, read_modify<CONTENDED>(m), k);
  rot_flags(m, res, k);
  bus_write<CONTENDED>(m, m.cpu.hl, res);
}

}  // namespace

template <bool CONTENDED>
void cb_execute(Machine& m) {
  const uint8_t op = bus_fetch_opcode<CONTENDED>(m);
  switch (op) {
    // ---- 0x00-0x3F: RLC RRC RL RR SLA SRA SLL SRL ----
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x07:
      rotate_register(m, 0, field_z(op));
      break;
    case 0x06:
      rotate_memory<CONTENDED>(m, 0);
      break;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0F:
      rotate_register(m, 1, field_z(op));
      break;
    case 0x0E:
      rotate_memory<CONTENDED>(m, 1);
      break;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x17:
      rotate_register(m, 2, field_z(op));
      break;
    case 0x16:
      rotate_memory<CONTENDED>(m, 2);
      break;
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1F:
      rotate_register(m, 3, field_z(op));
      break;
    case 0x1E:
      rotate_memory<CONTENDED>(m, 3);
      break;
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x27:
      rotate_register(m, 4, field_z(op));
      break;
    case 0x26:
      rotate_memory<CONTENDED>(m, 4);
      break;
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2F:
      rotate_register(m, 5, field_z(op));
      break;
    case 0x2E:
      rotate_memory<CONTENDED>(m, 5);
      break;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x37:
      rotate_register(m, 6, field_z(op));
      break;
    case 0x36:
      rotate_memory<CONTENDED>(m, 6);
      break;
    case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3F:
      rotate_register(m, 7, field_z(op));
      break;
    case 0x3E:
      rotate_memory<CONTENDED>(m, 7);
      break;

    // ---- 0x40-0x7F: BIT y,r ----
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x47:
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4F:
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5F:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6F:
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7F:
      bit_test(m, field_y(op), reg8(m, field_z(op)), reg8(m, field_z(op)));
      break;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x76: case 0x7E:
      // Bits 5 and 3 show the address latch, left by whatever instruction last set it.
      bit_test(m, field_y(op), read_modify<CONTENDED>(m), hi(m.cpu.memptr));
      break;

    // ---- 0x80-0xBF: RES y,r; flags untouched ----
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8F:
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x97:
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9F:
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA7:
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAF:
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB7:
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBF:
      set_reg8(m, field_z(op), static_cast<uint8_t>(reg8(m, field_z(op)) & ~(1u << field_y(op))));
      break;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(read_modify<CONTENDED>(m) & ~(1u << field_y(op))));
      break;

    // ---- 0xC0-0xFF: SET y,r; flags untouched ----
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC7:
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCF:
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD7:
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDF:
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE7:
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEF:
    case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF7:
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFF:
      set_reg8(m, field_z(op), static_cast<uint8_t>(reg8(m, field_z(op)) | 1u << field_y(op)));
      break;
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(read_modify<CONTENDED>(m) | 1u << field_y(op)));
      break;
  }
}

template void cb_execute<false>(Machine& m);
template void cb_execute<true>(Machine& m);
