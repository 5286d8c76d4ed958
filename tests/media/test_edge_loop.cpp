// Loops run forward: a loader's edge-waiting loop while the tape plays, and the DEC r / JR NZ
// and DJNZ delay loops. A program cannot tell: run with and without, the machine stands the same
// after every frame (registers, flags, R, the clock, memory, the picture, the deck), and the
// forward runs did happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
#include "media_test_files.h"
#include "test_support.h"

namespace {

constexpr uint16_t TABLE = 0xC000;  // where the programs write what they timed

// A TZX block of pulses all of one length (0x12), and one of pulses of their own lengths (0x13).
Bytes tzx_tone(uint16_t length, uint16_t count) {
  Bytes out{0x12};
  append_u16(out, length);
  append_u16(out, count);
  return out;
}
Bytes tzx_pulses(const std::vector<uint16_t>& lengths) {
  Bytes out{0x13, static_cast<uint8_t>(lengths.size())};
  for (uint16_t length : lengths) append_u16(out, length);
  return out;
}

// Short and long pulses, irregular ones, pulses long enough that the loops give up waiting, and
// some that end with a count past 0x80.
Bytes test_tape() {
  std::vector<uint16_t> irregular;
  for (int i = 0; i < 60; ++i) irregular.push_back(static_cast<uint16_t>(250 + (i * 977) % 2900));
  return tzx_file({tzx_tone(700, 300), tzx_pulses(irregular), tzx_tone(15000, 12), tzx_tone(8000, 16),
                   tzx_tone(1200, 150)});
}

// The edge-waiting loop the ROM's loader uses (INC B / RET Z-like exit / LD A,0x7F / IN A,(0xFE) /
// XOR C / AND 0x40 / JR Z), each edge's count stored at TABLE; with a DEC A / JR NZ delay before
// each wait and a DJNZ delay after it. 0xFF marks a wait that ran out.
Bytes counting_in_b(uint16_t org) {
  (void)org;  // relative jumps only
  return {0xF3, 0x21, 0x00, 0xC0, 0x0E, 0x00,  // DI; LD HL,TABLE; LD C,0
          0x06, 0x00, 0x3E, 0x14,              // next: LD B,0; LD A,20
          0x3D, 0x20, 0xFD,                    // DEC A; JR NZ,-3
          0x04, 0x28, 0x1A,                    // edge: INC B; JR Z,timeout
          0x3E, 0x7F, 0xDB, 0xFE,              // LD A,0x7F; IN A,(0xFE)
          0xA9, 0xE6, 0x40, 0x28, 0xF4,        // XOR C; AND 0x40; JR Z,edge
          0x79, 0xEE, 0x40, 0x4F, 0x70,        // LD A,C; XOR 0x40; LD C,A; LD (HL),B
          0x23, 0x06, 0x28, 0x10, 0xFE,        // store: INC HL; LD B,40; DJNZ $
          0x7C, 0xFE, 0xC2, 0x20, 0xDE,        // LD A,H; CP 0xC2; JR NZ,next
          0x18, 0xFE,                          // JR $
          0x36, 0xFF, 0x18, 0xF0};             // timeout: LD (HL),0xFF; JR store
}

// Another loop shape: IN A,(C) with BC = 0x7FFE, counting E down, going round by JP NZ.
Bytes counting_down_in_e(uint16_t org) {
  const uint16_t edge = static_cast<uint16_t>(org + 11);
  return {0xF3, 0x21, 0x00, 0xC0, 0x01, 0xFE, 0x7F, 0x16, 0x00,  // DI; LD HL,TABLE; LD BC,0x7FFE; LD D,0
          0x1E, 0x00,                                            // next: LD E,0
          0xED, 0x78, 0xAA, 0xE6, 0x40, 0x20, 0x06,              // edge: IN A,(C); XOR D; AND 0x40; JR NZ,got
          0x1D, 0xC2, lo(edge), hi(edge),                        // DEC E; JP NZ,edge
          0x18, 0x0D,                                            // JR timeout
          0x7A, 0xEE, 0x40, 0x57, 0x73,                          // got: LD A,D; XOR 0x40; LD D,A; LD (HL),E
          0x23, 0x7C, 0xFE, 0xC2, 0x20, 0xE6,                    // store: INC HL; LD A,H; CP 0xC2; JR NZ,next
          0x18, 0xFE,                                            // JR $
          0x36, 0xFF, 0x18, 0xF4};                               // timeout: LD (HL),0xFF; JR store
}

// A loop whose way out keeps the flags the count set (RLA leaves S, Z and P/V alone): each wait
// pushes AF and BC on a stack that grows down from 0xD000, so they show in memory.
Bytes flags_on_the_stack(uint16_t org) {
  (void)org;
  return {0xF3, 0x31, 0x00, 0xD0,              // DI; LD SP,0xD000
          0x06, 0x00,                          // next: LD B,0
          0x04, 0x28, 0x24,                    // e1: INC B; JR Z,out
          0x3E, 0x7F, 0xDB, 0xFE,              // LD A,0x7F; IN A,(0xFE)
          0x17, 0x17, 0x30, 0xF5,              // RLA; RLA; JR NC,e1
          0xF5, 0xC5, 0x06, 0x00,              // PUSH AF; PUSH BC; LD B,0
          0x04, 0x28, 0x15,                    // e2: INC B; JR Z,out
          0x3E, 0x7F, 0xDB, 0xFE,              // LD A,0x7F; IN A,(0xFE)
          0x17, 0x17, 0x38, 0xF5,              // RLA; RLA; JR C,e2
          0xF5, 0xC5,                          // PUSH AF; PUSH BC
          0x21, 0x00, 0x00, 0x39, 0x7C,        // LD HL,0; ADD HL,SP; LD A,H
          0xFE, 0xC8, 0x20, 0xD9, 0x18, 0xFE,  // CP 0xC8; JR NZ,next; JR $
          0xF5, 0xC5, 0x18, 0xD3};             // out: PUSH AF; PUSH BC; JR next
}

struct Pair {
  std::unique_ptr<Machine> on = std::make_unique<Machine>();
  std::unique_ptr<Machine> off = std::make_unique<Machine>();
};

void prepare(Machine& m, Model model, bool forward) {
  std::memcpy(m.rom, machine.rom, ROM_SIZE);
  if (model == Model::Spectrum128) machine_set_model(m, model);
  machine_reset(m);
  m.loops_forward = forward;
}

// The two machines agree in everything but the forward runs' own bookkeeping.
::testing::AssertionResult same_machine(const Machine& on, Machine& off) {
  std::copy(std::begin(on.deck.edge_loops), std::end(on.deck.edge_loops), std::begin(off.deck.edge_loops));
  off.deck.next_edge_loop = on.deck.next_edge_loop;
  std::memcpy(off.deck.edge_loop_hints, on.deck.edge_loop_hints, sizeof on.deck.edge_loop_hints);
  off.deck.seen_valid = on.deck.seen_valid;
  off.deck.seen_value = on.deck.seen_value;
  off.deck.seen_cpu = on.deck.seen_cpu;
  off.forward_passes = on.forward_passes;
  off.loops_forward = on.loops_forward;
  const bool same = on == off;
  off.loops_forward = 0;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pc " << on.cpu.pc << "/" << off.cpu.pc << " t " << on.cpu.t << "/"
                                       << off.cpu.t << " bc " << on.cpu.bc << "/" << off.cpu.bc << " af "
                                       << on.cpu.af << "/" << off.cpu.af;
}

void run_both(Pair& run, uint32_t frames) {
  for (uint32_t f = 0; f < frames; ++f) {
    run_frame(*run.on, 0, nullptr);
    run_frame(*run.off, 0, nullptr);
    ASSERT_TRUE(same_machine(*run.on, *run.off)) << "after frame " << f;
  }
}

TEST(LoopsForward, ProgramsOfOurOwnCannotTell) {
  REQUIRE_ROM();
  struct Case {
    const char* name;
    Bytes (*program)(uint16_t);
    uint16_t org;
    Model model;
  };
  const Case cases[] = {
      {"IN A,(n), INC B, in unshared memory", counting_in_b, 0x8000, Model::Spectrum48},
      {"IN A,(n), INC B, in shared memory", counting_in_b, 0x6000, Model::Spectrum48},
      {"IN A,(C), DEC E, in unshared memory", counting_down_in_e, 0x8000, Model::Spectrum48},
      {"IN A,(C), DEC E, in shared memory", counting_down_in_e, 0x6000, Model::Spectrum48},
      {"IN A,(n), INC B, on the 128K", counting_in_b, 0x8000, Model::Spectrum128},
      {"IN A,(C), DEC E, in shared memory on the 128K", counting_down_in_e, 0x6000, Model::Spectrum128},
      {"flags kept on the way out", flags_on_the_stack, 0x8000, Model::Spectrum48},
      {"flags kept on the way out, in shared memory", flags_on_the_stack, 0x6000, Model::Spectrum48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair run;
    for (Machine* m : {run.on.get(), run.off.get()}) {
      prepare(*m, c.model, m == run.on.get());
      const Bytes code = c.program(c.org);
      std::copy(code.begin(), code.end(), m->memory + c.org);
      m->cpu.pc = c.org;
      m->cpu.sp = 0xFF00;
      tape_insert(*m, test_tape(), true);
      tape_play(*m);
    }
    run_both(run, 16);
    const Machine& m = *run.on;
    if (c.program != flags_on_the_stack) {
      EXPECT_GT(m.cpu.hl, TABLE + 300) << "the waits were timed";
      EXPECT_NE(std::count(m.memory + TABLE, m.memory + TABLE + 512, 0xFF), 0) << "some waits ran out";
    } else {
      EXPECT_LT(m.cpu.sp, 0xD000 - 4 * 300) << "the waits were timed";
    }
    EXPECT_GT(m.forward_passes, 1000u) << "the loops ran forward";
  }
}

// The ROM's own loader, the signal played (instant loading off): its edge loop (LD-SAMPLE) and
// its delay (LD-DELAY) run forward, and the block loads the same.
TEST(LoopsForward, TheRomLoaderPlayedLoadsTheSame) {
  REQUIRE_ROM();
  Bytes block{0xFF};
  for (int i = 0; i < 200; ++i) block.push_back(static_cast<uint8_t>(i * 37 + 5));
  uint8_t parity = 0;
  for (uint8_t b : block) parity ^= b;
  block.push_back(parity);
  for (Model model : {Model::Spectrum48, Model::Spectrum128}) {
    SCOPED_TRACE(model == Model::Spectrum48 ? "48K" : "128K");
    Pair run;
    for (Machine* m : {run.on.get(), run.off.get()}) {
      prepare(*m, model, m == run.on.get());
      m->instant_load = 0;
      // DI; LD IX,0x9000; LD DE,200; LD A,0xFF; SCF; CALL LD-BYTES; DI; PUSH AF; JR $
      const uint8_t program[] = {0xF3, 0xDD, 0x21, 0x00, 0x90, 0x11, 200,  0,    0x3E,
                                 0xFF, 0x37, 0xCD, 0x56, 0x05, 0xF3, 0xF5, 0x18, 0xFE};
      std::memcpy(m->memory + 0x8000, program, sizeof program);
      m->cpu.pc = 0x8000;
      m->cpu.sp = 0xFF00;
      tape_insert(*m, tap_block(block), false);
      tape_play(*m);
    }
    run_both(run, 200);
    EXPECT_EQ(run.on->cpu.pc, 0x8010) << "the loader returned";
    EXPECT_TRUE(run.on->memory[0xFEFE] & FLAG_C) << "and loaded the block";
    EXPECT_EQ(0, std::memcmp(run.on->memory + 0x9000, block.data() + 1, 200));
    EXPECT_GT(run.on->forward_passes, 10000u);
  }
}

// A real program's own loader: the 47loader demo's turbo block (its loop self-modifying between
// JP P and JP M at each edge), from the file, the BASIC part loaded at once.
TEST(LoopsForward, ATurboLoaderFromItsFileLoadsTheSame) {
  REQUIRE_ROM();
  REQUIRE_SHARED_FILE("programs/turbo-loader-demo.tzx");
  const Bytes file = read_file(shared_path("programs/turbo-loader-demo.tzx"));
  Pair run;
  for (Machine* m : {run.on.get(), run.off.get()}) {
    prepare(*m, Model::Spectrum48, m == run.on.get());
    ASSERT_TRUE(tape_load_bytes(*m, file.data(), file.size(), true).changed);
  }
  run_both(run, 800);
  EXPECT_FALSE(tape_playing(*run.on)) << "the load ended";
  EXPECT_GT(run.on->forward_passes, 50000u);
}

}  // namespace
