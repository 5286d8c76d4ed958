// The beam's quick drawing (cells left alone when the ULA takes the same colours for them again,
// eight pixels at a time from tables) against its plain reference drawing, every cell afresh
// pixel by pixel: the two pictures are the same byte for byte, frame after frame, whatever
// changes between and inside the frames and whatever else wrote the framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine/key_script.h"
#include "machine/key_text.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
#include "shell/shell.h"
#include "sound/beeper.h"
#include "test_support.h"
#include "video/renderer.h"
#include "video/video_state.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Two machines that run side by side: quick draws as the program does, reference the plain way.
struct Pair {
  std::unique_ptr<Machine> quick, reference;
  int frames = 0;
  int wrong_frames = 0;
  int first_wrong = -1;
  std::set<uint32_t> pictures;  // a sum of each frame's picture, to see that it changed

  explicit Pair(const Machine& start)
      : quick(std::make_unique<Machine>(start)), reference(std::make_unique<Machine>(start)) {
    reference->video.reference_drawing = true;
  }

  void both(const std::function<void(Machine&)>& change) {
    change(*quick);
    change(*reference);
  }

  // One frame each, with sound as the program runs them (or bare: nothing drawn); then the two
  // framebuffers are compared.
  void run(int no_render = 0) {
    int16_t samples[SAMPLES_PER_FRAME];
    run_frame(*quick, no_render, samples);
    run_frame(*reference, no_render, samples);
    check();
  }

  void check() {
    const uint8_t* a = quick->video.framebuffer;
    const uint8_t* b = reference->video.framebuffer;
    if (std::memcmp(a, b, sizeof quick->video.framebuffer) != 0) {
      if (first_wrong < 0) first_wrong = frames;
      ++wrong_frames;
    }
    uint32_t sum = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) sum = sum * 31 + a[i];
    pictures.insert(sum);
    ++frames;
  }
};

// "Sgt. Helmet" from power-on: its tape played by the ROM's loader with the stripes in the border
// and the loading picture arriving byte by byte, its menu, and 500 frames of play, walking and
// jumping. Twice on the way the runner's own full redraw (after bare frames) overwrites the
// picture.
TEST(BeamDrawing, AGameFromItsTapeShowsTheSamePicturesAsThePlainDrawing) {
  REQUIRE_SHARED_FILE("roms/48.rom");
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");
  auto start = std::make_unique<Machine>();
  const std::vector<uint8_t> rom = file_bytes(shared_path("roms/48.rom"));
  ASSERT_TRUE(rom_set(*start, rom.data(), rom.size()));
  machine_reset(*start);
  start->instant_load = 0;  // the stripes and the picture arriving come with the signal played
  Pair pair(*start);
  for (int frame = 0; frame < 100; ++frame) pair.run();

  const std::vector<uint8_t> tape = file_bytes(shared_path("programs/sgt-helmet.tap"));
  pair.both([&](Machine& m) { ASSERT_TRUE(tape_load_bytes(m, tape.data(), tape.size(), false).changed); });
  int loading = 0;
  for (; loading < 50 * 600 && tape_playing(*pair.quick); ++loading) {
    pair.run();
    if (loading == 1000) {
      pair.both([](Machine& m) { run_frame(m, 1, nullptr); });
      pair.both([](Machine& m) {
        fill_border_lines(m, m.border_colour);
        render_screen(m);
      });
      pair.check();
    }
  }
  ASSERT_FALSE(tape_playing(*pair.quick)) << "the deck stopped after " << loading << " frames";
  ASSERT_FALSE(tape_playing(*pair.reference));

  for (int frame = 0; frame < 150; ++frame) pair.run();
  KeyChord start_key{};
  ASSERT_TRUE(key_chord_parse("1", &start_key));
  pair.both([&](Machine& m) { key_script_push(m, start_key, 6, 0); });
  const size_t before_game = pair.pictures.size();
  for (int round = 0; round < 5; ++round) {
    for (const char* names : {"P", "Q", "O", "Q+P"}) {
      KeyChord chord{};
      ASSERT_TRUE(key_chord_parse(names, &chord));
      pair.both([&](Machine& m) { key_script_push(m, chord, 20, 5); });
    }
    for (int frame = 0; frame < 100; ++frame) pair.run();
    if (round == 2) {
      pair.both([](Machine& m) {
        fill_border_lines(m, 6);  // not the border the frames draw
        render_screen(m);
      });
      pair.check();
    }
  }
  EXPECT_EQ(pair.wrong_frames, 0) << "first at frame " << pair.first_wrong << " of " << pair.frames;
  EXPECT_GT(pair.pictures.size() - before_game, 100u) << "the game's picture moves";
  EXPECT_GT(loading, 500) << "the loading frames";
}

// A 48K or 128K machine at the BASIC prompt's screen, changed between frames in each way the
// picture can change; with no change at all the flashing cells still swap their colours every
// 16 frames.
TEST(BeamDrawing, EachKindOfChangeShowsAsInThePlainDrawing) {
  struct Case {
    const char* what;
    Model model;
    std::function<void(Machine&, int frame)> change;
  };
  const Case cases[] = {
      {"nothing but the flash", Model::Spectrum48, [](Machine&, int) {}},
      {"a bitmap byte", Model::Spectrum48,
       [](Machine& m, int frame) { m.memory[0x4000 + (frame * 97) % 6144] ^= static_cast<uint8_t>(frame); }},
      {"an attribute", Model::Spectrum48,
       [](Machine& m, int frame) { m.memory[0x5800 + (frame * 31) % 768] = static_cast<uint8_t>(frame * 7); }},
      {"the border", Model::Spectrum48, [](Machine& m, int frame) { m.border_colour = static_cast<uint8_t>(frame / 3 % 8); }},
      {"the shown screen", Model::Spectrum128,
       [](Machine& m, int frame) { paging_write(m, frame / 5 % 2 ? PAGING_SHADOW_SCREEN : 0); }},
      {"the model", Model::Spectrum48,
       [](Machine& m, int frame) {
         if (frame % 10 == 9) machine_set_model(m, m.model == Model::Spectrum48 ? Model::Spectrum128 : Model::Spectrum48);
       }},
  };
  for (const Case& c : cases) {
    auto start = std::make_unique<Machine>();
    machine_set_model(*start, c.model);
    // A busy screen with every attribute bit in use (flash included), a different one in the
    // 128K's shadow screen, and a program that only spins.
    for (int i = 0; i < 6144; ++i) start->memory[0x4000 + i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    for (int i = 0; i < 768; ++i) start->memory[0x5800 + i] = static_cast<uint8_t>(i * 13 + 1);
    uint8_t* shadow = bank_data(*start, 7);
    for (int i = 0; i < 6912; ++i) shadow[i] = static_cast<uint8_t>(i * 11);
    start->memory[0x8000] = 0x18;  // JR $
    start->memory[0x8001] = 0xFE;
    start->cpu.pc = 0x8000;
    Pair pair(*start);
    for (int frame = 0; frame < 40; ++frame) {
      pair.both([&](Machine& m) { c.change(m, frame); });
      pair.run();
    }
    EXPECT_EQ(pair.wrong_frames, 0) << c.what << ": first at frame " << pair.first_wrong;
    EXPECT_GE(pair.pictures.size(), 2u) << c.what << ": the picture changes";
  }
}

// The help picture drawn over the machine's picture: the next frame draws the machine's picture
// whole again, though nothing the ULA shows has changed.
TEST(BeamDrawing, TheFrameAfterTheHelpPictureDrawsTheWholePicture) {
  clear_machine();
  REQUIRE_ROM();
  machine_reset(machine);
  for (int frame = 0; frame < 200; ++frame) run_frame(machine, 0, nullptr);  // the copyright message, drawn
  Pair pair(machine);
  show_help();
  ASSERT_NE(std::memcmp(machine.video.framebuffer, pair.reference->video.framebuffer, sizeof machine.video.framebuffer), 0)
      << "the help picture is on show";
  *pair.quick = machine;
  pair.run();
  EXPECT_EQ(pair.wrong_frames, 0);
}

}  // namespace
