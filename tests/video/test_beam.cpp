// The picture drawn as the beam passes: a border change shows from the 8-pixel cell the beam had
// reached when the OUT finished, an attribute rewritten between two scan lines of a character row
// shows from the next scan line on, and the ROM's loader paints its stripes across the border.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
#include "test_support.h"
#include "video/video_state.h"

namespace {

bool border_pixel(int row, int x) {
  return row < DISPLAY_TOP || row >= DISPLAY_TOP + 192 || x < DISPLAY_LEFT || x >= DISPLAY_LEFT + 256;
}

// OUT (0xFE),A at 0x8000 with A = 2 (red) over a blue border, started at frame T-state start;
// then JR $ for the rest of the frame. Port 0x02FE: the high byte is not in shared memory, so
// the I/O cycle is N:1, C:3 (the ULA's delay after its first T-state). The OUT takes 4 (opcode)
// + 3 (operand) + 4 (I/O) T-states when nothing waits.
//
// The border is taken in 4-T cells; an OUT finishing at T shows from the cell starting at
// 4*floor((T - 3)/4) on the 48K (T - 1 on the 128K), with paper column 0 of display row y at
// 14,336 + 224y (14,364 + 228y). Framebuffer row r is display row r - 24, and its pixel x is
// (x - 32)/2 T-states from that row's paper column 0.
TEST(Beam, ABorderChangeShowsFromTheCellTheBeamHadReachedWhenTheOutFinished) {
  struct Case {
    Model model;
    int32_t start;  // frame T-state at which the OUT starts
    int row, x;     // first framebuffer pixel in the new colour
    const char* why;
  };
  const Case cases[] = {
      // 48K, framebuffer row 10 = frame line 50 (top border), its paper column 0 at
      // 14,336 - 14 * 224 = 11,200. Start 11,234: the I/O cycle starts at 11,241, nothing
      // waits before 14,335, the OUT finishes at 11,245; 4*floor(11,242/4) = 11,240 =
      // 11,200 + 40 T: pixel 32 + 80 = 112.
      {Model::Spectrum48, 11234, 10, 112, "48K top border"},
      // 48K, the first display row (framebuffer row 24, paper column 0 at 14,336). Start 14,326:
      // the I/O cycle starts at 14,333, its C:3 part at 14,334 waits nothing (the ULA's first
      // delay is at 14,335), so the OUT finishes at 14,337: 4*floor(14,334/4) = 14,332, the last
      // left-border cell, pixels 24-31.
      {Model::Spectrum48, 14326, 24, 24, "48K one cell before the paper"},
      // One T-state later the C:3 part starts at 14,335 and waits 6: the OUT finishes at 14,344;
      // 4*floor(14,341/4) = 14,340, paper column 8, so the whole left border of the row keeps
      // the old colour and the new one shows from the right border (pixel 288) on.
      {Model::Spectrum48, 14327, 24, 48, "48K under I/O contention"},
      // 128K, framebuffer row 10 = frame line 49, its paper column 0 at 14,364 - 14 * 228 =
      // 11,172. Start 11,204: finishes at 11,215; 4*floor(11,214/4) = 11,212 = 11,172 + 40 T:
      // pixel 112.
      {Model::Spectrum128, 11204, 10, 112, "128K top border"},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<Machine>();
    machine_set_model(*m, c.model);
    const uint8_t program[] = {0xD3, 0xFE, 0x18, 0xFE};  // OUT (0xFE),A; JR $
    std::copy(std::begin(program), std::end(program), m->memory + 0x8000);
    m->cpu.pc = 0x8000;
    m->cpu.af = 0x0200;
    m->border_colour = 1;
    m->cpu.t = c.start;
    run_frame(*m, 0, nullptr);
    int wrong = 0;
    for (int row = 0; row < SCREEN_HEIGHT; ++row)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        if (!border_pixel(row, x)) continue;
        const bool after = row > c.row || (row == c.row && x >= c.x);
        const uint8_t expected = after ? 2 : 1;
        if (m->video.framebuffer[row * SCREEN_WIDTH + x] != expected && wrong++ < 3)
          ADD_FAILURE() << c.why << ": row " << row << " pixel " << x;
      }
    EXPECT_EQ(wrong, 0) << c.why;
  }
}

// A multicolour program: each frame, synchronised by the interrupt (IM 2 with the table at
// 0x81FF, its handler a RET), it rewrites the attributes of character row 0, columns 0-7, once a
// scan line with four PUSHes, paper 0 for display line 0, 1 for line 1 ... 7 for line 7. The
// PUSHes fall at 156-195 T-states into each line, after the ULA has fetched the line and in the
// stretch where nothing waits; the line's loop takes exactly 224 T-states (all code at 0x8000).
//   8000 DI; LD A,0x81; LD I,A; IM 2
//   8007 frame: LD SP,0x9000; EI; HALT
//        LD D,4; outer: LD B,0; DJNZ $; DEC D; JR NZ,outer     (13,386 T)
//        LD B,63; DJNZ $                                       (821 T)
//        LD E,8; LD BC,0
//        line: LD SP,0x5808; PUSH BC x4; LD A,C; ADD A,8; AND 0x38; LD C,A; LD B,A; DEC E;
//              NOP x32; JR NZ,line                             (224 T)
//        JR frame
// From the interrupt (accepted at T 0-3 out of the HALT, 19 T, RET 10 T) the first line loop
// starts at 14,253-14,256, 141-144 T into frame line 63, the line before the first display line.
std::vector<uint8_t> multicolour_program() {
  std::vector<uint8_t> p = {0xF3, 0x3E, 0x81, 0xED, 0x47, 0xED, 0x5E,  // DI; LD A,0x81; LD I,A; IM 2
                            0x31, 0x00, 0x90, 0xFB, 0x76,              // frame: LD SP,0x9000; EI; HALT
                            0x16, 0x04,                                // LD D,4
                            0x06, 0x00, 0x10, 0xFE, 0x15, 0x20, 0xF9,  // outer: LD B,0; DJNZ $; DEC D; JR NZ
                            0x06, 63, 0x10, 0xFE,                      // LD B,63; DJNZ $
                            0x1E, 0x08, 0x01, 0x00, 0x00,              // LD E,8; LD BC,0
                            0x31, 0x08, 0x58, 0xC5, 0xC5, 0xC5, 0xC5,  // line: LD SP,0x5808; PUSH BC x4
                            0x79, 0xC6, 0x08, 0xE6, 0x38, 0x4F, 0x47, 0x1D};
  p.insert(p.end(), 32, 0x00);  // NOPs
  const int line = 30;
  p.push_back(0x20);
  p.push_back(static_cast<uint8_t>(line - static_cast<int>(p.size() + 1)));  // JR NZ,line
  p.push_back(0x18);
  p.push_back(static_cast<uint8_t>(7 - static_cast<int>(p.size() + 1)));  // JR frame
  return p;
}

TEST(Beam, AttributesRewrittenEveryScanLineShowLineByLine) {
  auto m = std::make_unique<Machine>();
  machine_set_model(*m, Model::Spectrum48);
  std::fill(m->memory + 0x4000, m->memory + 0x5800, 0x00);
  std::fill(m->memory + 0x5800, m->memory + 0x5B00, 0x38);  // white paper everywhere
  const std::vector<uint8_t> program = multicolour_program();
  std::copy(program.begin(), program.end(), m->memory + 0x8000);
  m->memory[0x81FF] = 0x00;  // the interrupt's vector: the RET at 0x8300
  m->memory[0x8200] = 0x83;
  m->memory[0x8300] = 0xC9;
  m->cpu.pc = 0x8000;
  for (int frame = 0; frame < 3; ++frame) run_frame(*m, 0, nullptr);
  for (int line = 0; line < 8; ++line) {
    const uint8_t* row = m->video.framebuffer + (DISPLAY_TOP + line) * SCREEN_WIDTH;
    for (int x = DISPLAY_LEFT; x < DISPLAY_LEFT + 64; ++x)
      ASSERT_EQ(row[x], line) << "display line " << line << " pixel " << x;
    EXPECT_EQ(row[DISPLAY_LEFT + 64], 7) << "column 8 keeps its white paper";
  }
  EXPECT_EQ(m->video.framebuffer[(DISPLAY_TOP + 8) * SCREEN_WIDTH + DISPLAY_LEFT], 7) << "the next character row";
}

}  // namespace

namespace {

// A tape of one small BASIC program ("10 REM"), header and data, as the ROM saves them.
std::vector<uint8_t> small_tape() {
  const std::vector<uint8_t> program = {0x00, 0x0A, 0x02, 0x00, 0xEA, 0x0D};
  std::vector<uint8_t> header = {0x00, 0x00, 's', 't', 'r', 'i', 'p', 'e', 's', ' ', ' ', ' ',
                                 0x06, 0x00, 0x00, 0x80, 0x06, 0x00};
  std::vector<uint8_t> data = {0xFF};
  data.insert(data.end(), program.begin(), program.end());
  std::vector<uint8_t> tape;
  for (std::vector<uint8_t>* block : {&header, &data}) {
    uint8_t sum = 0;
    for (const uint8_t b : *block) sum ^= b;
    block->push_back(sum);
    tape.push_back(static_cast<uint8_t>(block->size()));
    tape.push_back(0);
    tape.insert(tape.end(), block->begin(), block->end());
  }
  return tape;
}

}  // namespace

// The ROM's loader flips the border at every edge it hears: stripes a few lines apart, each
// change starting in the middle of a scan line, not at a line's start.
TEST(Beam, TheLoadersStripesChangeColourInsideTheirScanLines) {
  REQUIRE_SHARED_FILE("roms/48.rom");
  std::ifstream file(shared_path("roms/48.rom"), std::ios::binary);
  const std::vector<uint8_t> rom{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto m = std::make_unique<Machine>();
  ASSERT_TRUE(rom_set(*m, rom.data(), rom.size()));
  machine_reset(*m);
  m->instant_load = 0;  // the stripes come with the signal played to the ROM's loader
  const std::vector<uint8_t> tape = small_tape();
  ASSERT_TRUE(tape_load_bytes(*m, tape.data(), tape.size(), false).changed);
  int striped_frames = 0;
  for (int frame = 0; frame < 50 * 30 && tape_playing(*m); ++frame) {
    run_frame(*m, 0, nullptr);
    int changes = 0, split_rows = 0;
    std::set<uint8_t> colours;
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
      const uint8_t* line = m->video.framebuffer + row * SCREEN_WIDTH;
      colours.insert(line[0]);
      if (row > 0 && line[0] != line[-SCREEN_WIDTH]) ++changes;
      if (line[0] != line[DISPLAY_LEFT - 1] || line[SCREEN_WIDTH - DISPLAY_LEFT] != line[SCREEN_WIDTH - 1] ||
          (row < DISPLAY_TOP && std::set<uint8_t>(line, line + SCREEN_WIDTH).size() > 1))
        ++split_rows;
    }
    if (changes >= 6 && split_rows >= 3 && (colours == std::set<uint8_t>{2, 5} || colours == std::set<uint8_t>{1, 6}))
      ++striped_frames;
  }
  EXPECT_FALSE(tape_playing(*m));
  EXPECT_GT(striped_frames, 50) << "frames with red and cyan or blue and yellow stripes";
}
