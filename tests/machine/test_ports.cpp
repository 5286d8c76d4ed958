// Port decoding of the ULA and the AY chip, and the keyboard matrix.
#include <gtest/gtest.h>

#include "machine/ports.h"
#include "machine/machine.h"
#include "sound/ay.h"
#include "test_support.h"

namespace {

class Ports : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_machine();
    for (uint8_t& row : machine.key_matrix) row = 0xFF;  // as after a reset
    machine.ear_out = 1;  // with no tape playing, bit 6 then reads 1 and the keys show alone
    ay_reset(machine.ay);
  }
};

TEST_F(Ports, KeyboardReadsCombineSelectedHalfRowsAndTapeInput) {
  key_matrix_set(machine, KEY_CAPS_SHIFT, 0x00);
  EXPECT_EQ(port_in(machine, 0xFEFE), 0xFE);
  machine.deck.playing = 1;
  machine.tape_in = 1;
  EXPECT_EQ(port_in(machine, 0xFEFE), 0xBE);
  machine.tape_in = 0;

  key_matrix_set(machine, 0x34, 0x00);  // 5, half-row 3
  EXPECT_EQ(port_in(machine, 0xF7FE), 0xEF);
  EXPECT_EQ(port_in(machine, 0x00FE), 0xFE & 0xEF) << "all half-rows selected at once";
  EXPECT_EQ(port_in(machine, 0xFFFE), 0xFF) << "no half-row selected";
  machine.tape_in = 1;
  EXPECT_EQ(port_in(machine, 0xFFFE), 0xBF);
  EXPECT_EQ(port_in(machine, 0xFEFF), 0xFF) << "odd ports that are not the AY read port float high";
}

// Bit 6 is the EAR input. With no tape playing it follows bit 4 of the last write to the ULA (the
// EAR output coupled back onto the line), the MIC bit playing no part; while the deck plays, the
// tape's level drives it whatever was written.
TEST_F(Ports, EarBitFollowsTheEarOutputUnlessTheTapePlays) {
  struct Case {
    uint8_t written;
    bool playing;
    uint8_t tape_in;
    uint8_t read;
  };
  const Case cases[] = {
      {0x00, false, 0, 0xBF}, {0x10, false, 0, 0xFF}, {0x08, false, 0, 0xBF}, {0x18, false, 0, 0xFF},
      {0xEF, false, 0, 0xBF}, {0xFF, false, 0, 0xFF}, {0x07, false, 1, 0xBF},  // BORDER 7 writes bit 4 low
      {0x00, true, 0, 0xFF},  {0x00, true, 1, 0xBF},  {0x10, true, 0, 0xFF},  {0x10, true, 1, 0xBF},
  };
  for (const Case& c : cases) {
    port_out(machine, 0x00FE, c.written);
    machine.deck.playing = c.playing;
    machine.tape_in = c.tape_in;
    EXPECT_EQ(port_in(machine, 0xFFFE), c.read) << std::hex << "after writing " << int{c.written} << ", deck playing "
                                       << c.playing << ", tape_in " << int{c.tape_in};
    EXPECT_EQ(port_in(machine, 0x7FFE) & 0x40, c.read & 0x40) << "every even port shows it";
  }
  // Writes to odd ports do not reach the ULA.
  machine.deck.playing = 0;
  port_out(machine, 0x00FE, 0x10);
  port_out(machine, 0x00FF, 0x00);
  EXPECT_EQ(port_in(machine, 0xFFFE), 0xFF);
}

TEST_F(Ports, KempstonAnswersOddPortsWithA5LowAndLeavesTheUlaAlone) {
  EXPECT_EQ(port_in(machine, 0x001F), 0x00) << "a stick at rest reads 0";
  machine.kempston = KEMPSTON_UP | KEMPSTON_FIRE;
  key_matrix_set(machine, 0x10, 0x00);  // A, half-row 1
  struct Case {
    uint16_t port;
    uint8_t expected;
  };
  for (Case c : {Case{0x001F, 0x18}, Case{0xFF1F, 0x18}, Case{0x00DF, 0x18}, Case{0xFDFE, 0xFE},
                 Case{0xFD1E, 0xFE}, Case{0x003F, 0xFF}, Case{0xFEFF, 0xFF}}) {
    EXPECT_EQ(port_in(machine, c.port), c.expected) << std::hex << c.port;
  }
  ay_select(machine.ay, 7);
  ay_write(machine.ay, 0x3F);
  EXPECT_EQ(port_in(machine, 0xFFFD), 0x3F) << "the AY's read port is not the joystick's";
}

TEST_F(Ports, KeyMatrixSetChangesOneBitOnly) {
  key_matrix_set(machine, KEY_SYMBOL_SHIFT, 0x00);
  EXPECT_EQ(machine.key_matrix[7], 0xFD);
  key_matrix_set(machine, KEY_SYMBOL_SHIFT, 0x00);
  EXPECT_EQ(machine.key_matrix[7], 0xFD) << "pressing a pressed key changes nothing";
  key_matrix_set(machine, KEY_SYMBOL_SHIFT, 0xFF);
  EXPECT_EQ(machine.key_matrix[7], 0xFF);
  for (int row = 0; row < 7; ++row) EXPECT_EQ(machine.key_matrix[row], 0xFF);
}

TEST_F(Ports, UlaWritesSetBorderEarAndMic) {
  struct Case {
    uint16_t port;
    uint8_t value, border, ear, mic;
  };
  const Case cases[] = {
      {0x00FE, 0x07, 7, 0, 1},
      {0x00FE, 0x18, 0, 1, 0},
      {0x12FE, 0x0D, 5, 0, 0},
      {0x00FF, 0x02, 5, 0, 0},  // odd port: ignored, previous values stay
  };
  for (const Case& c : cases) {
    port_out(machine, c.port, c.value);
    EXPECT_EQ(machine.border_colour, c.border) << std::hex << c.port << " " << int(c.value);
    EXPECT_EQ(machine.ear_out, c.ear);
    EXPECT_EQ(machine.mic_out, c.mic);
  }
}

TEST_F(Ports, SoundChipSelectWriteAndRead) {
  port_out(machine, 0xFFFD, 0x13);  // selects register 3 (value & 15)
  port_out(machine, 0xBFFD, 0xAB);
  EXPECT_EQ(machine.ay.ay_regs[3], 0xAB);
  EXPECT_EQ(port_in(machine, 0xFFFD), 0xAB);
  EXPECT_EQ(port_in(machine, 0xBFFD), 0xFF) << "the write port reads nothing";

  // An even port with A15 set and A1 clear reaches the ULA first and then the AY.
  port_out(machine, 0xFFFC, 0x1F);
  EXPECT_EQ(machine.border_colour, 7);
  EXPECT_EQ(machine.ear_out, 1);
  EXPECT_EQ(machine.mic_out, 0);
  EXPECT_EQ(machine.ay.ay_selected, 15);
  machine.ay.ay_regs[15] = 0x5A;
  key_matrix_set(machine, 0x00, 0x00);
  EXPECT_EQ(port_in(machine, 0xFFFC), 0x5A) << "the AY read replaces the keyboard";
}

}  // namespace
