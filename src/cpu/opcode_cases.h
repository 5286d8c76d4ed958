// Instruction-page switch cases stamped out one opcode at a time, each built with its own opcode
// as the constant OP, so that the register numbers its fields name are fixed when the case is
// compiled (a register operand is then one load or store, with no field to extract and no table
// to look in).
// OPCODES_R: the seven opcodes first + z for the registers (z = 6, the byte at HL, left out);
// OPCODES_Y: the seven first + 8y; OPCODES_P: the four first + 16p; OPCODES_CC: the eight first + 8y.
#pragma once
#include <cstdint>

#define OPCODE_CASE(op, ...)            \
  case (op): {                          \
    [[maybe_unused]] constexpr uint8_t OP = (op); \
    __VA_ARGS__                         \
    break;                              \
  }
#define OPCODES_R(first, ...)                                                                \
  OPCODE_CASE(first + 0, __VA_ARGS__) OPCODE_CASE(first + 1, __VA_ARGS__)                   \
  OPCODE_CASE(first + 2, __VA_ARGS__) OPCODE_CASE(first + 3, __VA_ARGS__)                   \
  OPCODE_CASE(first + 4, __VA_ARGS__) OPCODE_CASE(first + 5, __VA_ARGS__)                   \
  OPCODE_CASE(first + 7, __VA_ARGS__)
#define OPCODES_Y(first, ...)                                                                \
  OPCODE_CASE(first + 0x00, __VA_ARGS__) OPCODE_CASE(first + 0x08, __VA_ARGS__)             \
  OPCODE_CASE(first + 0x10, __VA_ARGS__) OPCODE_CASE(first + 0x18, __VA_ARGS__)             \
  OPCODE_CASE(first + 0x20, __VA_ARGS__) OPCODE_CASE(first + 0x28, __VA_ARGS__)             \
  OPCODE_CASE(first + 0x38, __VA_ARGS__)
#define OPCODES_P(first, ...)                                                                \
  OPCODE_CASE(first + 0x00, __VA_ARGS__) OPCODE_CASE(first + 0x10, __VA_ARGS__)             \
  OPCODE_CASE(first + 0x20, __VA_ARGS__) OPCODE_CASE(first + 0x30, __VA_ARGS__)
#define OPCODES_CC(first, ...) OPCODES_Y(first, __VA_ARGS__) OPCODE_CASE(first + 0x30, __VA_ARGS__)
