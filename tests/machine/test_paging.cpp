// The 128K's memory: which bank, ROM and screen port 0x7FFD selects, the lock, banks 5 and 2 seen
// through two addresses, and the 128K's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "sound/ay.h"
#include "sound/beeper.h"

namespace {

// Every bank's bytes are its number plus 0x10, so a byte tells which bank it came from.
uint8_t bank_mark(int bank) { return static_cast<uint8_t>(0x10 + bank); }

std::unique_ptr<Machine> machine_128k() {
  auto m = std::make_unique<Machine>();
  std::fill_n(m->rom, ROM_SIZE, uint8_t{0x48});
  machine_set_model(*m, Model::Spectrum128);
  for (int bank = 0; bank < RAM_BANKS; ++bank) std::fill_n(bank_data(*m, bank), BANK_SIZE, bank_mark(bank));
  return m;
}

TEST(Paging, EachBankShowsAtTheTopAndKeepsWhatWasWrittenThere) {
  auto m = machine_128k();
  for (int bank = 0; bank < RAM_BANKS; ++bank) {
    port_out(*m, 0x7FFD, static_cast<uint8_t>(PAGING_ROM_48 | bank));
    EXPECT_EQ(mem_read(*m, 0xC000), bank_mark(bank)) << "bank " << bank;
    EXPECT_EQ(mem_read(*m, 0xFFFF), bank_mark(bank)) << "bank " << bank;
    mem_write(*m, 0xC123, static_cast<uint8_t>(0xA0 + bank));
    EXPECT_EQ(address_contended(*m, 0xC000), (bank & 1) != 0) << "bank " << bank;
    EXPECT_TRUE(address_contended(*m, 0x4000)) << "bank " << bank;
    EXPECT_FALSE(address_contended(*m, 0x8000) || address_contended(*m, 0x3FFF)) << "bank " << bank;
  }
  // Bank 5 and 2 stay at 0x4000 and 0x8000 whatever is paged at the top.
  EXPECT_EQ(mem_read(*m, 0x4123), 0xA5);
  EXPECT_EQ(mem_read(*m, 0x8123), 0xA2);
  for (int bank = 0; bank < RAM_BANKS; ++bank) {
    EXPECT_EQ(bank_data(*m, bank)[0x123], 0xA0 + bank) << "bank " << bank;
    port_out(*m, 0x7FFD, static_cast<uint8_t>(PAGING_ROM_48 | bank));
    EXPECT_EQ(mem_read(*m, 0xC123), 0xA0 + bank) << "bank " << bank << " paged in again";
  }
}

TEST(Paging, BanksFiveAndTwoAtTheTopAreTheSameMemoryAsBelow) {
  auto m = machine_128k();
  for (const auto& [bank, home] : {std::pair{5, 0x4000}, std::pair{2, 0x8000}}) {
    port_out(*m, 0x7FFD, static_cast<uint8_t>(PAGING_ROM_48 | bank));
    mem_write(*m, 0xC010, 0x11);
    EXPECT_EQ(mem_read(*m, static_cast<uint16_t>(home + 0x10)), 0x11) << "bank " << bank;
    mem_write(*m, static_cast<uint16_t>(home + 0x20), 0x22);
    EXPECT_EQ(mem_read(*m, 0xC020), 0x22) << "bank " << bank;
    port_out(*m, 0x7FFD, PAGING_ROM_48 | 0);
    EXPECT_EQ(mem_read(*m, static_cast<uint16_t>(home + 0x10)), 0x11) << "bank " << bank;
    EXPECT_EQ(mem_read(*m, 0xC010), bank_mark(0)) << "bank 0 untouched";
  }
}

TEST(Paging, TheScreenBitChoosesBankFiveOrSevenForTheUla) {
  auto m = machine_128k();
  EXPECT_EQ(screen_memory(*m)[0], bank_mark(5));
  port_out(*m, 0x7FFD, PAGING_ROM_48 | PAGING_SHADOW_SCREEN);
  EXPECT_EQ(screen_memory(*m)[0], bank_mark(7));
  EXPECT_EQ(mem_read(*m, 0x4000), bank_mark(5)) << "0x4000 is still bank 5";
  port_out(*m, 0x7FFD, PAGING_ROM_48 | PAGING_SHADOW_SCREEN | 7);  // bank 7 shown while paged in
  mem_write(*m, 0xC000, 0x77);
  EXPECT_EQ(screen_memory(*m)[0], 0x77);
}

TEST(Paging, TheRomBitChoosesTheEditorOr48Basic) {
  auto m = std::make_unique<Machine>();
  uint8_t rom0[ROM_SIZE], rom1[ROM_SIZE];
  std::fill_n(rom0, ROM_SIZE, uint8_t{0xE0});
  std::fill_n(rom1, ROM_SIZE, uint8_t{0xE1});
  std::fill_n(m->rom, ROM_SIZE, uint8_t{0x48});
  rom128_set(*m, rom0, rom1);
  machine_set_model(*m, Model::Spectrum128);
  EXPECT_EQ(m->paging.latch, 0) << "reset: ROM 0, bank 0";
  EXPECT_EQ(mem_read(*m, 0x0000), 0xE0);
  port_out(*m, 0x7FFD, PAGING_ROM_48);
  EXPECT_EQ(mem_read(*m, 0x3FFF), 0xE1);
  mem_write(*m, 0x1000, 0x00);
  EXPECT_EQ(mem_read(*m, 0x1000), 0xE1) << "ROM is not written";
  // Without the 128K's own ROMs both slots hold the 48K ROM, and the machine starts in 48 BASIC.
  rom128_set(*m, nullptr, nullptr);
  machine_reset(*m);
  EXPECT_EQ(m->paging.latch, PAGING_ROM_48);
  EXPECT_EQ(mem_read(*m, 0x0000), 0x48);
  port_out(*m, 0x7FFD, 0);
  EXPECT_EQ(mem_read(*m, 0x0000), 0x48);
}

TEST(Paging, TheLockHoldsUntilReset) {
  auto m = machine_128k();
  port_out(*m, 0x7FFD, PAGING_ROM_48 | PAGING_LOCKED | 3);
  port_out(*m, 0x7FFD, PAGING_ROM_48 | 4);
  EXPECT_EQ(mem_read(*m, 0xC000), bank_mark(3));
  machine_reset(*m);
  port_out(*m, 0x7FFD, PAGING_ROM_48 | 4);
  EXPECT_EQ(mem_read(*m, 0xC000), bank_mark(4));
}

TEST(Paging, ThePortIsDecodedByA15AndA1Only) {
  struct Case {
    uint16_t port;
    bool pages;
  };
  for (const Case c : {Case{0x7FFD, true}, Case{0x0001, true}, Case{0x7FFC, true}, Case{0x3D5D, true},
                       Case{0xFFFD, false}, Case{0x7FFF, false}, Case{0xBFFD, false}, Case{0x00FE, false}}) {
    auto m = machine_128k();
    port_out(*m, c.port, PAGING_ROM_48 | 6);
    EXPECT_EQ(mem_read(*m, 0xC000) == bank_mark(6), c.pages) << std::hex << c.port;
  }
  // The 48K has no latch: its top 16 KB stay where they are.
  Machine plain;
  plain.memory[0xC000] = 0x99;
  port_out(plain, 0x7FFD, 1);
  EXPECT_EQ(mem_read(plain, 0xC000), 0x99);
}

TEST(Paging, ReadingThePortLatchesWhatIsOnTheBus) {
  auto m = machine_128k();
  port_in(*m, 0x7FFD);  // nothing drives the bus: 0xFF pages bank 7, ROM 1, and locks
  EXPECT_EQ(m->paging.latch, 0xFF);
  EXPECT_EQ(mem_read(*m, 0xC000), bank_mark(7));
}

// The 128K's frame: 311 lines of 228 T-states, 70,908 T-states from one interrupt to the next.
TEST(Frame128, NopsFillTheLongerFrameAndTheSoundStillMakes624Slots) {
  for (const Model model : {Model::Spectrum48, Model::Spectrum128}) {
    auto m = std::make_unique<Machine>();
    machine_set_model(*m, model);
    std::fill(m->memory + 0x8000, m->memory + 0x10000, 0x00);  // NOPs where the ULA never waits
    m->cpu.pc = 0x8000;
    int16_t samples[SAMPLES_PER_FRAME + 1];
    std::fill_n(samples, SAMPLES_PER_FRAME + 1, int16_t{-1});
    run_frame(*m, 1, samples);
    // A second frame from the same place, so that its NOPs stay inside the filled memory.
    m->cpu.pc = 0x8000;
    run_frame(*m, 1, nullptr);
    EXPECT_EQ(uint16_t(m->cpu.pc - 0x8000), model_timing(model).frame_cycles / 4) << model_name(model);
    EXPECT_NE(samples[SAMPLES_PER_FRAME - 1], -1) << model_name(model);
    EXPECT_EQ(samples[SAMPLES_PER_FRAME], -1) << model_name(model);
  }
  EXPECT_EQ(TIMING_128K.frame_cycles, 70908);
}

// The AY runs at half the processor's clock: on the 128K (3.5469 MHz) a tone period of 252 is
// 1,773,450 / (16 x 252) = 439.8 Hz, heard at that pitch in the 31,200 Hz stream.
TEST(Frame128, TheAyKeepsItsPitchOverTheLongerFrame) {
  auto m = std::make_unique<Machine>();
  machine_set_model(*m, Model::Spectrum128);
  std::fill(m->memory + 0x8000, m->memory + 0x10000, 0x00);
  m->cpu.pc = 0x8000;
  const auto set = [&](uint8_t reg, uint8_t value) {
    port_out(*m, 0xFFFD, reg);
    port_out(*m, 0xBFFD, value);
  };
  set(0, 252);
  set(1, 0);
  set(7, 0x3E);  // tone A only
  set(8, 15);
  const int frames = 50;
  int16_t samples[SAMPLES_PER_FRAME];
  int rises = 0;
  int16_t last = 0;
  for (int f = 0; f < frames; ++f) {
    run_frame(*m, 1, samples);
    for (const int16_t s : samples) {
      if (s > 3000 && last <= 3000) ++rises;
      last = s;
    }
  }
  const double seconds = frames * 70908.0 / 3546900.0;
  EXPECT_NEAR(rises / seconds, 439.8, 4.4);  // within 1 %
}

}  // namespace
