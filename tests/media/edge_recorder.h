// A tiny Z80 program that times the edges on the tape input, for checking what the tape deck
// plays: it polls port 0xFE in a loop of 64 T-states and, at every change of bit 6, stores how
// many loop turns the level lasted (3 bytes each, from 0x6000 on). Interrupts stay disabled.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/scheduler.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "test_support.h"

namespace edge_recorder {

// Below the buffer and out of the memory the ULA shares, so that its loop keeps its 64 T-states
// (a clean test machine has no ROM: the bytes are placed straight into memory).
inline constexpr uint16_t PROGRAM = 0x3F00;
inline constexpr uint16_t BUFFER = 0x6000;
inline constexpr int32_t LOOP_CYCLES = 64;
// The edge path (store, reset the counter) costs this much on top of the loop turns.
inline constexpr int32_t EDGE_CYCLES = 78;
// One loop turn of phase either way, plus a little.
inline constexpr int32_t TOLERANCE = 70;
// Room for this many edges between the buffer and the top of memory.
inline constexpr int MAX_EDGES = (0x10000 - BUFFER) / 3;

// clang-format off
inline constexpr uint8_t CODE[] = {
    0xF3,              // DI
    0x21, 0x00, 0x60,  // LD HL,0x6000
    0x16, 0x40,        // LD D,0x40       level last seen: bit 6 set, tape_in 0
    0x01, 0x00, 0x00,  // LD BC,0
    0x1E, 0x00,        // LD E,0          E:B:C counts loop turns
    // wait:
    0x03,              // INC BC           6
    0x78,              // LD A,B           4
    0xB1,              // OR C             4
    0x20, 0x01,        // JR NZ,+1        12
    0x1C,              // INC E
    0xAF,              // XOR A            4  the port's high byte 0x00: no I/O contention
    0xDB, 0xFE,        // IN A,(0xFE)     11
    0xAA,              // XOR D            4
    0xE6, 0x40,        // AND 0x40         7
    0x28, 0xF2,        // JR Z,wait       12
    0x7A,              // LD A,D
    0xEE, 0x40,        // XOR 0x40
    0x57,              // LD D,A
    0x71, 0x23,        // LD (HL),C ; INC HL
    0x70, 0x23,        // LD (HL),B ; INC HL
    0x73, 0x23,        // LD (HL),E ; INC HL
    0x01, 0x00, 0x00,  // LD BC,0
    0x1E, 0x00,        // LD E,0
    0x18, 0xE1,        // JR wait
};
// clang-format on

// Where the levels go: BUFFER holds the most, but its stores wait for the ULA now and then, which
// shortens the recorded levels by a few T-states; a measurement that adds many levels up puts
// them in memory the ULA does not share instead (room for 10,922).
inline uint16_t buffer_start = BUFFER;

// A clean machine (no ROM needed) running the recorder, at the start of a frame, no tape in.
inline void install() {
  clear_machine();
  for (uint8_t& row : machine.key_matrix) row = 0xFF;  // keys released, as after a reset
  // The EAR output high, as a program that wrote bit 4 set leaves it: while the deck stands
  // still, bit 6 then reads 1, the level the recorder starts from.
  machine.ear_out = 1;
  for (size_t i = 0; i < sizeof CODE; ++i) machine.memory[PROGRAM + i] = CODE[i];
  machine.memory[PROGRAM + 2] = buffer_start & 0xFF;  // LD HL,buffer_start
  machine.memory[PROGRAM + 3] = buffer_start >> 8;
  machine.cpu.pc = PROGRAM;
  machine.cpu.sp = PROGRAM;
}

// T-states that each recorded level lasted, in order. Entry 0 is the time from the start to the
// first edge; entry i > 0 is the length of the i-th pulse (which the edge after it closes).
inline std::vector<int32_t> levels() {
  std::vector<int32_t> out;
  const int count = (machine.cpu.hl - buffer_start) / 3;
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = machine.memory + buffer_start + 3 * i;
    const int32_t turns = entry[0] | (entry[1] << 8) | (entry[2] << 16);
    out.push_back(turns * LOOP_CYCLES + EDGE_CYCLES);
  }
  return out;
}

// Puts file into the deck and plays it to the deck's first stop on the recorder; returns the
// recorded levels.
inline std::vector<int32_t> play_tape(const std::vector<uint8_t>& file, bool tzx) {
  install();
  tape_insert(machine, file, tzx);
  tape_play(machine);
  tape_run_until_stopped(machine);
  return levels();
}

// Checks that the recorded levels from index first on are the expected lengths.
inline void expect_lengths(const std::vector<int32_t>& recorded, size_t first, const std::vector<int32_t>& expected) {
  ASSERT_GE(recorded.size(), first + expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(recorded[first + i], expected[i], TOLERANCE) << "level " << first + i;
}

}  // namespace edge_recorder
