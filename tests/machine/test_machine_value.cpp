// The machine as a value, through the core's own functions only: machines on different threads
// do not touch each other, and a copy is a snapshot that runs on exactly as the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "machine/key_script.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
#include "sound/beeper.h"
#include "test_support.h"
#include "video/screen_text.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A machine just switched on with the shared 48K ROM, or null when the ROM cannot be read.
std::unique_ptr<Machine> switched_on_machine(const std::vector<uint8_t>& rom) {
  auto m = std::make_unique<Machine>();
  if (!rom_set(*m, rom.data(), rom.size())) return nullptr;
  machine_reset(*m);
  return m;
}

std::vector<std::string> screen_rows(const Machine& m) {
  ScreenText text;
  screen_text_read(m.memory, text);
  std::vector<std::string> rows;
  for (int row = 0; row < TEXT_ROWS; ++row) rows.push_back(screen_text_row(text, row));
  return rows;
}

// Types text, runs frames with picture and sound until it has all gone in, then lets BASIC run.
void type_and_run(Machine& m, std::string_view text) {
  size_t bad_offset = 0;
  if (!key_script_type(m, text, &bad_offset)) return;
  int16_t samples[SAMPLES_PER_FRAME];
  for (int frame = 0; frame < 3000 && key_script_busy(m); ++frame) run_frame(m, 0, samples);
  run_frames(m, 200);
}

bool shows_row(const Machine& m, const std::string& wanted) {
  for (const std::string& row : screen_rows(m))
    if (row == wanted) return true;
  return false;
}

}  // namespace

// Two BASIC programs, each typed into a machine of its own, run at the same time on two threads.
// Each machine must end exactly (byte for byte) as the same program run alone leaves it.
TEST(MachineValue, TwoMachinesRunTwoProgramsOnTwoThreads) {
  REQUIRE_SHARED_FILE("roms/48.rom");
  const std::vector<uint8_t> rom = file_bytes(shared_path("roms/48.rom"));
  // Keywords as on the real keyboard: L is LET, P PRINT, G GO TO and R RUN at the start of a
  // statement. A computed GO TO ends each loop.
  const std::string squares = "10 lI=1\n20 pI*I\n30 lI=I+1\n40 g20+(I>4)*1000\nr\n";
  const std::string sum = "10 lS=0\n20 lI=1\n30 lS=S+I\n40 lI=I+1\n50 g30+(I>300)*30\n60 p\"SUM \";S\nr\n";

  auto alone_a = switched_on_machine(rom);
  auto alone_b = switched_on_machine(rom);
  ASSERT_TRUE(alone_a && alone_b) << "the ROM image must be 16384 bytes";
  type_and_run(*alone_a, squares);
  type_and_run(*alone_b, sum);

  auto a = switched_on_machine(rom);
  auto b = switched_on_machine(rom);
  std::thread thread_a([&] { type_and_run(*a, squares); });
  std::thread thread_b([&] { type_and_run(*b, sum); });
  thread_a.join();
  thread_b.join();

  for (const char* row : {"1", "4", "9", "16"}) EXPECT_TRUE(shows_row(*a, row)) << row;
  EXPECT_TRUE(shows_row(*b, "SUM 45150"));
  EXPECT_FALSE(shows_row(*a, "SUM 45150"));
  EXPECT_FALSE(shows_row(*b, "16"));
  EXPECT_TRUE(*a == *alone_a) << "the first machine ran as it does alone";
  EXPECT_TRUE(*b == *alone_b) << "the second machine ran as it does alone";
  EXPECT_FALSE(*a == *b);
}

// The game "Sgt. Helmet" loaded from its tape by the ROM's loader, started from its menu, and
// copied while it plays: the copy and the original, given the same keys, run the next 100 frames
// to the same state byte for byte, and running one leaves the other as it was.
TEST(MachineValue, ACopyMidGameIsASnapshot) {
  REQUIRE_SHARED_FILE("roms/48.rom");
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");
  auto original = switched_on_machine(file_bytes(shared_path("roms/48.rom")));
  ASSERT_TRUE(original);
  Machine& m = *original;
  const std::vector<uint8_t> tape = file_bytes(shared_path("programs/sgt-helmet.tap"));
  ASSERT_TRUE(tape_load_bytes(m, tape.data(), tape.size(), false).changed);
  int frames = 0;
  for (; frames < 50 * 600 && tape_playing(m); ++frames) run_frame(m, 1, nullptr);
  ASSERT_FALSE(tape_playing(m)) << "the deck stopped after " << frames << " frames";
  ASSERT_EQ(tape_take_message(m), nullptr);

  // The menu; 1 (keyboard) starts the game. The menu looks at the keys only once every two to
  // five frames, so the key is held for six.
  run_frames(m, 150);
  EXPECT_EQ(m.memory[0x5800 + 2 * 32 + 8], 0x42) << "the menu's title line";
  const std::vector<uint8_t> menu(m.memory + 0x4000, m.memory + 0x5B00);
  KeyChord key{};
  ASSERT_TRUE(key_chord_parse("1", &key));
  key_script_push(m, key, 6, 0);
  run_frames(m, 100);
  ASSERT_NE(std::vector<uint8_t>(m.memory + 0x4000, m.memory + 0x5B00), menu) << "the game has started";

  const auto copy = std::make_unique<Machine>(m);
  const auto untouched = std::make_unique<Machine>(m);
  const auto without_keys = std::make_unique<Machine>(m);
  ASSERT_TRUE(*copy == m);

  // Walk right, jump, walk left, with picture and sound.
  const auto play = [](Machine& player) {
    for (const char* names : {"P", "Q", "O", "Q+P"}) {
      KeyChord chord{};
      if (key_chord_parse(names, &chord)) key_script_push(player, chord, 20, 5);
    }
    int16_t samples[SAMPLES_PER_FRAME];
    for (int frame = 0; frame < 100; ++frame) run_frame(player, 0, samples);
  };
  play(*copy);
  EXPECT_TRUE(m == *untouched) << "running the copy left the original alone";
  play(m);
  EXPECT_TRUE(*copy == m) << "the copy and the original ran to the same state";
  EXPECT_FALSE(m == *untouched) << "100 frames changed the machine";

  // The keys reach the game: without them its memory ends otherwise.
  int16_t samples[SAMPLES_PER_FRAME];
  for (int frame = 0; frame < 100; ++frame) run_frame(*without_keys, 0, samples);
  EXPECT_FALSE(std::equal(m.memory, m.memory + 65536, without_keys->memory));
}
