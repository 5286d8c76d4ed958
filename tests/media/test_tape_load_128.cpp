// Tapes on the 128K: through the menu of a stand-in ROM 0 of our own (ENTER at the menu, then
// LOAD "" if it lands in 48 BASIC; nothing more typed once the ROM's loader listens), in 48 BASIC
// after USR 0, and a program that loads a second part into a paged bank with the ROM's loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/key_script.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/tape.h"
#include "screen_text.h"
#include "tape_128_fixtures.h"

namespace {

using Strings = std::vector<std::string>;

// The 128K with the stand-in as ROM 0 and the 48K ROM as its ROM 1.
void use_standin(MenuChoice choice) {
  const Bytes rom0 = standin_rom0(choice);
  rom128_set(machine, rom0.data(), machine.rom);
  machine_set_model(machine, Model::Spectrum128);
}

Strings bank_lines() {
  Strings rows;
  for (int row = 0; row < 5; ++row) rows.push_back(trimmed(screen_row_text(row)));
  return rows;
}

const Strings ALL_BANKS_OK{"BANK 1 OK", "BANK 3 OK", "BANK 4 OK", "BANK 6 OK", "BANK 7 OK"};

void open_tape(const std::string& path) {
  open_file(path.c_str());
  finish_tape_load();
}

TEST(Tape128, MenuTakesEnterAndTheTapeLoadsIn48Basic) {
  REQUIRE_ROM();
  clear_machine();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  use_standin(MenuChoice::basic_48);
  // The machine starts at the stand-in's menu: ROM 0 in, its border, waiting.
  run_frames(machine, 50);
  EXPECT_EQ(machine.paging.latch & PAGING_ROM_48, 0);
  EXPECT_EQ(machine.border_colour, STANDIN_BORDER);
  EXPECT_LT(machine.cpu.pc, 0x4000);

  open_tape(write_file(folder / "banks.tap", tape));
  EXPECT_EQ(headless_record().errors, Strings{});
  run_frames(machine, 50);
  EXPECT_EQ(bank_lines(), ALL_BANKS_OK);
  EXPECT_EQ(machine.paging.latch, PAGING_ROM_48 | 4) << "ROM 1 and the tune's bank in";
  for (const uint8_t n : {1, 3, 4, 6, 7}) EXPECT_EQ(bank_data(machine, n)[2], n);
}

// The menu goes straight to the ROM's own loader, as the 128's Tape Loader does: the deck
// plays as soon as it listens, and no LOAD "" is typed after it.
TEST(Tape128, TheRomLoaderListeningEndsTheTyping) {
  REQUIRE_ROM();
  clear_machine();
  use_standin(MenuChoice::rom_loader);
  const Bytes header{0x03, 'p', 'r', 'o', 'b', 'e', ' ', ' ', ' ', ' ', ' ', 4, 0, 0, 0x80, 0, 0x80};
  open_file(write_file(test_folder() / "probe.tap", tap_block(rom_block(0x00, header))).c_str());
  // Only ENTER goes down: no J (LOAD) or SYMBOL SHIFT (the quotes) reaches the waiting loader.
  for (int frame = 0; tape_playing(machine) && frame < 3000; ++frame) {
    run_frame(machine, 1, nullptr);
    ASSERT_TRUE(machine.key_matrix[6] & 0x08) << "J at frame " << frame;
    ASSERT_TRUE(machine.key_matrix[7] & 0x02) << "SYMBOL SHIFT at frame " << frame;
  }
  loading_finished();
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_FALSE(key_script_busy(machine));
  for (size_t i = 0; i < header.size(); ++i)
    EXPECT_EQ(machine.memory[STANDIN_HEADER_AT + i], header[i]) << i;
  run_frames(machine, 100);
  EXPECT_GE(machine.cpu.pc, 0x5B00) << "still in the stand-in's loop, not in a BASIC started by typing";
  EXPECT_LT(machine.cpu.pc, 0x5C00);
  for (const uint8_t row : machine.key_matrix) EXPECT_EQ(row, 0xFF);
}

// After USR 0 (ROM 1 in, paging locked) a tape loads in 48 BASIC, without the menu, and the
// paging stays locked as USR 0 left it, so a 128K program cannot page (through the menu the
// stand-in would have left it unlocked).
TEST(Tape128, AfterUsr0TheTapeLoadsIn48Basic) {
  REQUIRE_ROM();
  clear_machine();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  use_standin(MenuChoice::basic_48);
  paging_set(machine, PAGING_ROM_48 | PAGING_LOCKED);
  open_tape(write_file(folder / "banks.tap", tape));
  EXPECT_EQ(headless_record().errors, Strings{});
  run_frames(machine, 50);
  EXPECT_EQ(bank_lines(), (Strings{"BANK 1 BAD", "BANK 3 BAD", "BANK 4 BAD", "BANK 6 BAD", "BANK 7 BAD"}))
      << "USR 0 locks the paging: a 128K program cannot page";
}

TEST(Tape128, WithoutA128RomTheTapeLoadsIn48Basic) {
  REQUIRE_ROM();
  clear_machine();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  machine_set_model(machine, Model::Spectrum128);
  open_tape(write_file(folder / "banks.tap", tape));
  EXPECT_EQ(headless_record().errors, Strings{});
  run_frames(machine, 50);
  EXPECT_EQ(bank_lines(), ALL_BANKS_OK);
}

// The same program as a TZX whose hardware block says it runs on the 128K and not on the 48K:
// opened on the 48K, the machine switches to the 128K before it loads.
TEST(Tape128, AHardwareBlockSwitchesA48KTo128KBeforeLoading) {
  REQUIRE_ROM();
  clear_machine();
  const auto folder = test_folder();
  const Bytes tap = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tap);
  Bytes tzx = tzx_header();
  append(tzx, {0x33, 2, 0, 1, 3, 0, 3, 1});  // 48K: does not run; 128K: uses its hardware
  for (size_t at = 0; at + 2 <= tap.size();) {
    const size_t length = tap[at] | tap[at + 1] << 8;
    append(tzx, {0x10, 0xE8, 0x03});  // standard-speed data, 1000 ms pause
    append(tzx, Bytes(tap.begin() + static_cast<long>(at), tap.begin() + static_cast<long>(at + 2 + length)));
    at += 2 + length;
  }
  ASSERT_EQ(machine.model, Model::Spectrum48);
  open_tape(write_file(folder / "banks.tzx", tzx));
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_EQ(machine.model, Model::Spectrum128);
  run_frames(machine, 50);
  EXPECT_EQ(bank_lines(), ALL_BANKS_OK);
}

// A multi-load: the program pages in bank 3, works for three seconds (long enough for the deck
// to stop), then reads its second part straight into 0xC000 with the ROM's loader, ROM 1 in.
TEST(Tape128, SecondPartLoadsIntoAPagedBank) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  Bytes tape = basic_program_tap(folder, "multi", "10 CLEAR 32767\n20 LOAD \"\"CODE\n30 RANDOMIZE USR 40000\n");
  REQUIRE_ZMAKEBAS(tape);
  Z80Code c(MAIN_AT);
  c.emit({0x3E, 0x13, 0x01, ADDRESS(0x7FFD), 0xED, 0x79});  // LD A,0x13 / LD BC,0x7FFD / OUT (C),A
  c.emit({0x06, 150});                                      // LD B,150
  c.label("wait");
  c.emit({0x76});                                           // wait: HALT
  c.jr(0x10, "wait");                                       // DJNZ wait
  c.emit({0xDD, 0x21, ADDRESS(0xC000)});                    // LD IX,0xC000
  c.emit({0x11, ADDRESS(BANK_BYTES), 0x3E, 0xFF, 0x37});    // LD DE,512 / LD A,0xFF / SCF
  c.emit({0xCD, ADDRESS(0x0556)});                          // CALL LD-BYTES
  c.emit({0x3E, 0x10, 0x01, ADDRESS(0x7FFD), 0xED, 0x79});  // LD A,0x10 / LD BC,0x7FFD / OUT (C),A
  c.emit({0xC9});                                           // RET
  append(tape, tap_code_file("part1", MAIN_AT, c.finish()));
  const Bytes part2 = bank_contents(3);
  append(tape, tap_block(rom_block(0xFF, part2)));
  const std::string path = write_file(folder / "multi.tap", tape);
  for (const bool with_menu : {false, true}) {
    clear_machine();
    if (with_menu)
      use_standin(MenuChoice::basic_48);
    else
      machine_set_model(machine, Model::Spectrum128);
    open_tape(path);
    EXPECT_EQ(headless_record().errors, Strings{});
    EXPECT_EQ(machine.deck.block, 4u) << "stopped before the second part";
    run_frames(machine, 1000);
    EXPECT_FALSE(tape_playing(machine));
    EXPECT_EQ(Bytes(bank_data(machine, 3), bank_data(machine, 3) + BANK_BYTES), part2) << with_menu;
    EXPECT_NE(machine.memory[0xC000], 'B') << "bank 0 is back in";
    EXPECT_EQ(trimmed(screen_row_text(23)), "0 OK, 30:1") << with_menu;
  }
}

}  // namespace
