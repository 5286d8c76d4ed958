// Instant loading: a program calls the ROM's LD-BYTES with the tape in the deck; with instant
// loading the call returns at once, and the machine must then stand exactly as the same call
// leaves it when the signal plays to the ROM (registers, flags, stack, memory, the border). Only
// R and the clock may differ: the instant load takes no emulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/tape.h"
#include "media_test_files.h"
#include "test_support.h"

namespace {

// Where LD-BYTES returns to: LD-RET, which it pushes at its start. The run stops before it.
constexpr uint16_t LD_RET = 0x053F;
constexpr uint16_t PROGRAM = 0x8000;
constexpr uint16_t DEST = 0x9000;
constexpr uint16_t STACK = 0xFF00;
constexpr uint32_t FRAME_LIMIT = 1500;  // 30 s: a header's five-second leader and more

Bytes data_bytes(size_t n, uint8_t seed) {
  Bytes out;
  uint8_t x = seed;
  for (size_t i = 0; i < n; ++i) out.push_back(x = static_cast<uint8_t>(x * 29 + 71));
  return out;
}

// Flag byte, data and the parity byte (the XOR of all before it), spoilt on request.
Bytes loader_block(uint8_t flag, const Bytes& data, bool bad_parity = false) {
  Bytes out{flag};
  append(out, data);
  uint8_t parity = 0;
  for (uint8_t b : out) parity ^= b;
  out.push_back(static_cast<uint8_t>(parity ^ (bad_parity ? 0x10 : 0)));
  return out;
}

struct LoadCase {
  const char* name;
  Bytes tape;
  bool tzx;
  uint8_t flag;       // A on the call: the flag byte asked for
  uint16_t length;    // DE
  bool verify;        // carry clear on the call
  Bytes memory;       // at DEST before the call (for VERIFY)
  Model model = Model::Spectrum48;
  bool playing = false;  // the deck already plays when the program calls the loader
  bool instant = true;   // false: what follows cannot be foreseen, and the signal plays
};

// A TZX standard speed block (0x10): the pause after it, then the bytes.
Bytes tzx_standard_block(const Bytes& bytes, uint16_t pause_ms) {
  Bytes out{0x10};
  append_u16(out, pause_ms);
  append_u16(out, static_cast<uint32_t>(bytes.size()));
  append(out, bytes);
  return out;
}

struct LoadRun {
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  uint32_t frames = 0;
};

// DI; LD IX,DEST; LD DE,length; LD A,flag; SCF or AND A; CALL LD-BYTES; HALT.
LoadRun run_load(const LoadCase& c, bool instant) {
  LoadRun run;
  Machine& m = *run.m;
  std::memcpy(m.rom, machine.rom, ROM_SIZE);
  if (c.model == Model::Spectrum128) machine_set_model(m, Model::Spectrum128);  // 48 BASIC in
  machine_reset(m);
  m.instant_load = instant;
  const uint8_t program[] = {0xF3, 0xDD, 0x21, lo(DEST), hi(DEST), 0x11, lo(c.length), hi(c.length), 0x3E, c.flag,
                             static_cast<uint8_t>(c.verify ? 0xA7 : 0x37), 0xCD, 0x56, 0x05, 0x76};
  std::memcpy(m.memory + PROGRAM, program, sizeof program);
  std::memset(m.memory + DEST, 0xE5, 64);
  std::copy(c.memory.begin(), c.memory.end(), m.memory + DEST);
  m.cpu.pc = PROGRAM;
  m.cpu.sp = STACK;
  tape_insert(m, c.tape, c.tzx);
  if (c.playing) tape_play(m);
  m.pc_watch = PcWatch{1, 0, LD_RET};
  while (!m.pc_watch.hit && run.frames < FRAME_LIMIT) {
    run_frame(m, 1, nullptr);
    ++run.frames;
  }
  return run;
}

std::string registers(const Machine& m) {
  const CpuState& c = m.cpu;
  char text[200];
  std::snprintf(text, sizeof text, "AF %04X BC %04X DE %04X HL %04X IX %04X IY %04X SP %04X PC %04X AF' %04X WZ %04X Q@%04X border %d",
                c.af, c.bc, c.de, c.hl, c.ix, c.iy, c.sp, c.pc, c.af_alt, c.memptr, c.q_pc, m.border_colour);
  return text;
}

TEST(InstantLoad, LeavesTheMachineAsTheSignalPlayedToTheRomDoes) {
  REQUIRE_ROM();
  const Bytes ten = data_bytes(10, 3);
  const Bytes good = loader_block(0xFF, ten);
  const Bytes header_data = data_bytes(17, 9);
  const TapeTimings standard_turbo{2168, 3223, 667, 735, 855, 1710};
  const std::vector<LoadCase> cases = {
      {"good block", tap_block(good), false, 0xFF, 10, false, {}},
      {"good block on the 128K", tap_block(good), false, 0xFF, 10, false, {}, Model::Spectrum128},
      {"header", tap_block(loader_block(0x00, header_data)), false, 0x00, 17, false, {}},
      {"header, the deck already playing", tap_block(loader_block(0x00, header_data)), false, 0x00, 17, false, {},
       Model::Spectrum48, true},
      {"good block on the 128K, the deck already playing", tap_block(good), false, 0xFF, 10, false, {},
       Model::Spectrum128, true},
      {"wrong flag byte", tap_block(loader_block(0x55, ten)), false, 0xFF, 10, false, {}},
      {"short block at the tape's end", tap_block(loader_block(0xFF, data_bytes(5, 3))), false, 0xFF, 10, false, {}},
      {"short block, another after it",
       [&] {
         Bytes t = tap_block(loader_block(0xFF, data_bytes(5, 3)));
         append(t, tap_block(good));
         return t;
       }(),
       false, 0xFF, 10, false, {}},
      {"long block", tap_block(loader_block(0xFF, data_bytes(20, 3))), false, 0xFF, 10, false, {}},
      {"long block read to its parity byte",
       [&] {  // 12 data bytes asked for 10: the 11th byte is taken as the parity, and matches
         Bytes data = data_bytes(12, 3);
         uint8_t x = 0xFF;
         for (size_t i = 0; i < 10; ++i) x ^= data[i];
         data[10] = x;
         return tap_block(loader_block(0xFF, data));
       }(),
       false, 0xFF, 10, false, {}},
      {"bad checksum", tap_block(loader_block(0xFF, ten, true)), false, 0xFF, 10, false, {}},
      {"verify, same bytes", tap_block(good), false, 0xFF, 10, true, ten},
      {"verify, a byte differs", tap_block(good), false, 0xFF, 10, true,
       [&] {
         Bytes changed = ten;
         changed[6] ^= 1;
         return changed;
       }()},
      // INC D of 0xFF sets Z: the flag byte is then stored as data, with no check.
      {"length of 0xFF05, block too short", tap_block(good), false, 0xFF, 0xFF05, false, {}},
      {"length 0: the flag byte alone", tap_block(good), false, 0xFF, 0, false, {}},
      {"short TZX block with more signal straight after it",
       tzx_file({tzx_standard_block(loader_block(0xFF, data_bytes(5, 3)), 0), tzx_standard_block(good, 1000)}), true,
       0xFF, 10, false, {}, Model::Spectrum48, false, false},
      {"short TZX block with a pause of 2 ms after it",
       tzx_file({tzx_standard_block(loader_block(0xFF, data_bytes(5, 3)), 2), tzx_standard_block(good, 1000)}), true,
       0xFF, 10, false, {}},
      {"turbo block with standard timings", tzx_file({tzx_turbo_block(standard_turbo, good, 1000)}), true, 0xFF, 10,
       false, {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadRun real = run_load(c, false);
    const LoadRun instant = run_load(c, true);
    ASSERT_TRUE(real.m->pc_watch.hit) << "the ROM returns from the played signal";
    ASSERT_TRUE(instant.m->pc_watch.hit);
    EXPECT_GT(real.frames, 50u) << "the signal takes its time";
    if (c.instant)
      EXPECT_LE(instant.frames, 1u) << "the instant load takes none";
    else
      EXPECT_GT(instant.frames, 50u) << "the signal plays";
    EXPECT_EQ(registers(*instant.m), registers(*real.m));
    for (uint32_t a = 0x4000; a < 0x10000; ++a)
      ASSERT_EQ(instant.m->memory[a], real.m->memory[a]) << "memory at " << a;
    EXPECT_EQ(instant.m->ear_out, real.m->ear_out);
    EXPECT_EQ(instant.m->mic_out, real.m->mic_out);
  }
}

// What the table's cases are meant to show, from the played runs themselves: which loads the ROM
// calls good (carry set) and where the bytes went.
TEST(InstantLoad, TheCasesEndAsTheRomSays) {
  REQUIRE_ROM();
  const Bytes ten = data_bytes(10, 3);
  struct Expect {
    const char* name;
    Bytes block;
    bool carry;
    size_t stored;  // bytes of the block after its flag byte that are now at DEST
  };
  const std::vector<Expect> expects = {
      {"good", loader_block(0xFF, ten), true, 10},
      {"wrong flag", loader_block(0x55, ten), false, 0},
      // The short block's parity byte is read as its sixth data byte, then the signal ends.
      {"short", loader_block(0xFF, data_bytes(5, 3)), false, 6},
      {"bad checksum", loader_block(0xFF, ten, true), false, 10},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    const LoadRun run = run_load({e.name, tap_block(e.block), false, 0xFF, 10, false, {}}, true);
    ASSERT_TRUE(run.m->pc_watch.hit);
    EXPECT_EQ(run.m->cpu.af & FLAG_C, e.carry ? FLAG_C : 0);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(run.m->memory[DEST + i], i < e.stored ? e.block[1 + i] : 0xE5) << i;
  }
}

// Custom timings are for a program's own loader: the deck plays them as signal, to the ROM too.
TEST(InstantLoad, TurboBlockWithItsOwnTimingsPlaysAsSignal) {
  REQUIRE_ROM();
  const TapeTimings fast{1800, 3223, 500, 550, 600, 1200};
  const LoadCase c{"turbo", tzx_file({tzx_turbo_block(fast, loader_block(0xFF, data_bytes(10, 3)), 1000)}), true,
                   0xFF, 10, false, {}};
  const LoadRun run = [&] {
    LoadRun r;
    Machine& m = *r.m;
    std::memcpy(m.rom, machine.rom, ROM_SIZE);
    machine_reset(m);
    const uint8_t program[] = {0xF3, 0xDD, 0x21, lo(DEST), hi(DEST), 0x11, 10, 0, 0x3E, 0xFF, 0x37, 0xCD, 0x56, 0x05, 0x76};
    std::memcpy(m.memory + PROGRAM, program, sizeof program);
    m.cpu.pc = PROGRAM;
    m.cpu.sp = STACK;
    tape_insert(m, c.tape, true);
    run_frames(m, 20);
    return r;
  }();
  EXPECT_TRUE(run.m->deck.playing) << "the ROM's loader listens, and the deck plays the signal to it";
  EXPECT_GE(run.m->cpu.pc, 0x0556);
  EXPECT_LT(run.m->cpu.pc, 0x0605) << "still inside LD-BYTES";
}

}  // namespace

namespace {

// Frames from opening a tape (typing LOAD "" included) until the deck first stops.
uint32_t frames_to_load(Machine& m, const std::string& path, bool instant) {
  const Bytes file = read_file(path);
  std::memcpy(m.rom, machine.rom, ROM_SIZE);
  machine_reset(m);
  m.instant_load = instant;
  EXPECT_TRUE(tape_load_bytes(m, file.data(), file.size(), path.ends_with(".tzx")).changed);
  uint32_t frames = 0;
  while (tape_playing(m) && frames < 50 * 600) {
    run_frame(m, 1, nullptr);
    ++frames;
  }
  return frames;
}

// Sgt. Helmet loads through the ROM alone: all of it at once, the deck only playing the pauses
// between the blocks. The 47loader demo's BASIC comes at once, its turbo block (pilot 2000 x
// 2168, bits of 543 and 1086 T-states) as signal to its own loader, which must still get every
// byte of it.
TEST(InstantLoad, RealProgramsLoadTheirStandardBlocksAtOnce) {
  REQUIRE_ROM();
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");
  REQUIRE_SHARED_FILE("programs/turbo-loader-demo.tzx");
  auto real = std::make_unique<Machine>();
  auto instant = std::make_unique<Machine>();
  const uint32_t helmet_real = frames_to_load(*real, shared_path("programs/sgt-helmet.tap"), false);
  const uint32_t helmet_instant = frames_to_load(*instant, shared_path("programs/sgt-helmet.tap"), true);
  EXPECT_GT(helmet_real, 5000u) << "two and a half minutes of tape";
  EXPECT_LT(helmet_instant, 300u) << "five pauses of a second, and the program's own work";
  // The same program in memory either way.
  EXPECT_EQ(0, std::memcmp(real->memory + 0x8000, instant->memory + 0x8000, 0x4000));

  const uint32_t demo_real = frames_to_load(*real, shared_path("programs/turbo-loader-demo.tzx"), false);
  const uint32_t demo_instant = frames_to_load(*instant, shared_path("programs/turbo-loader-demo.tzx"), true);
  EXPECT_LT(demo_instant + 250, demo_real) << "the BASIC part's leader and bytes take no time";
  EXPECT_GT(demo_instant, 400u) << "the turbo block still plays";
  constexpr size_t TURBO_BYTES = 2874;
  const Bytes file = read_file(shared_path("programs/turbo-loader-demo.tzx"));
  for (size_t i = 0; i < TURBO_BYTES; ++i)
    ASSERT_EQ(instant->memory[0xE000 + i], file[0x166 + 19 + 3 + i] ^ 0x90) << "byte " << i;
}

}  // namespace
