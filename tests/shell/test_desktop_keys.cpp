// The desktop program's keys beyond the emulator's own: joystick from pads and the keypad, taps
// shorter than a frame, characters typed whatever host keys made them, mute, fast-forward,
// fullscreen, and the frame clock steered by the wave device's backlog.
#include <cstring>

#include "shell/host.h"
#include "shell/shell.h"
#include "host_fixture.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "shell/audio_queue.h"

namespace {

constexpr uint32_t VK_APOSTROPHE = 0xDE;  // the key a US layout types ' and " on

class DesktopKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_host();
    std::fill_n(machine.key_matrix, 8, 0xFF);
    headless_record().ticks = 1000;
    set_paused(0);
    headless_record().titles.clear();
  }
  void down(uint32_t vk) { window_proc(HOST_MSG_KEYDOWN, vk); }
  void up(uint32_t vk) { window_proc(HOST_MSG_KEYUP, vk); }
  void tick(uint32_t ms) {
    headless_record().ticks += ms;
    frame_timer(headless_record().ticks);
  }
  bool pressed(uint8_t code) const { return (machine.key_matrix[code >> 4] & (1u << (code & 15))) == 0; }
  int keys_down() const {
    int count = 0;
    for (uint8_t row : machine.key_matrix)
      for (int bit = 0; bit < 5; ++bit) count += !(row >> bit & 1);
    return count;
  }
};

TEST_F(DesktopKeys, KempstonFromPadsAndTheKeypad) {
  struct Case {
    uint32_t keypad_vk;
    uint8_t bit;
  };
  const Case cases[] = {{VK_CODE_NUMPAD0 + 6, KEMPSTON_RIGHT}, {VK_CODE_NUMPAD0 + 4, KEMPSTON_LEFT},
                        {VK_CODE_NUMPAD0 + 2, KEMPSTON_DOWN},  {VK_CODE_NUMPAD0 + 8, KEMPSTON_UP},
                        {VK_CODE_NUMPAD0 + 0, KEMPSTON_FIRE},  {VK_CODE_NUMPAD0 + 5, KEMPSTON_FIRE}};
  for (const Case& c : cases) {
    EXPECT_EQ(port_in(machine, 0x001F), 0x00);
    down(c.keypad_vk);
    EXPECT_EQ(port_in(machine, 0x001F), c.bit) << "keypad " << c.keypad_vk - VK_CODE_NUMPAD0;
    EXPECT_EQ(keys_down(), 0) << "the keypad is not the keyboard's digits";
    shell_frame_done();
    up(c.keypad_vk);
    EXPECT_EQ(port_in(machine, 0x001F), 0x00);

    window_proc(HOST_MSG_PAD, c.bit);
    EXPECT_EQ(port_in(machine, 0x001F), c.bit) << "pad";
    shell_frame_done();
    window_proc(HOST_MSG_PAD, 0);
    EXPECT_EQ(port_in(machine, 0x001F), 0x00);
  }
  // Pad and keypad together; the other keypad keys are nothing.
  window_proc(HOST_MSG_PAD, KEMPSTON_UP | KEMPSTON_FIRE);
  down(VK_CODE_NUMPAD0 + 6);
  down(VK_CODE_NUMPAD0 + 7);
  EXPECT_EQ(port_in(machine, 0x001F), KEMPSTON_UP | KEMPSTON_FIRE | KEMPSTON_RIGHT);
  EXPECT_EQ(port_in(machine, 0xFEFE) | 0xE0, 0xFF) << "the ULA's port is untouched";
}

// A program that counts the frames in which key A is down: at every frame interrupt (IM 0 with
// 0xFF on the bus is RST 38h) it reads half-row 1 and adds A's bit, inverted, to (0x8000).
void load_key_counter() {
  const uint8_t main_loop[] = {0xFB, 0x76, 0x18, 0xFC};  // EI; HALT; JR back
  const uint8_t handler[] = {0x3E, 0xFD, 0xDB, 0xFE, 0x2F, 0xE6, 0x01, 0x21, 0x00,
                             0x80, 0x86, 0x77, 0xFB, 0xC9};
  std::memcpy(machine.memory, main_loop, sizeof main_loop);
  std::memcpy(machine.memory + 0x38, handler, sizeof handler);
}

TEST_F(DesktopKeys, ATapBetweenTwoFramesIsSeenByOneFrame) {
  load_key_counter();
  tick(20);  // the first frame raises the first interrupt
  down('A');
  up('A');
  EXPECT_TRUE(pressed(0x10)) << "released before any frame saw it";
  for (int i = 0; i < 4; ++i) tick(20);
  EXPECT_EQ(machine.memory[0x8000], 1) << "seen in exactly one frame";
  EXPECT_FALSE(pressed(0x10));

  // A key held across frames is released as soon as it goes up.
  down('A');
  tick(20);
  tick(20);
  up('A');
  EXPECT_FALSE(pressed(0x10));
  tick(20);
  EXPECT_EQ(machine.memory[0x8000], 3);

  // Down, up and down again before a frame: it simply stays down.
  down('A');
  up('A');
  down('A');
  tick(20);
  EXPECT_TRUE(pressed(0x10));

  // A fire button tapped between two frames, likewise.
  window_proc(HOST_MSG_PAD, KEMPSTON_FIRE);
  window_proc(HOST_MSG_PAD, 0);
  EXPECT_EQ(port_in(machine, 0x001F), KEMPSTON_FIRE);
  tick(20);
  EXPECT_EQ(port_in(machine, 0x001F), 0x00);
}

TEST_F(DesktopKeys, EverySymbolOfTheKeysTypesAsSymbolShiftWithItsKey) {
  // The 48K's symbols in red on its keys, and the key each shares with SYMBOL SHIFT.
  struct Case {
    char32_t symbol;
    uint8_t key;
  };
  const Case cases[] = {
      {'!', 0x30}, {'@', 0x31}, {'#', 0x32}, {'$', 0x33}, {'%', 0x34}, {'&', 0x44}, {'\'', 0x43},
      {'(', 0x42}, {')', 0x41}, {'_', 0x40}, {'<', 0x23}, {'>', 0x24}, {';', 0x51}, {'"', 0x50},
      {'^', 0x64}, {'-', 0x63}, {'+', 0x62}, {'=', 0x61}, {':', 0x01}, {U'£', 0x02}, {'?', 0x03},
      {'/', 0x04}, {'*', 0x74}, {',', 0x73}, {'.', 0x72}};
  for (const Case& c : cases) {
    // Typed with the host's Shift held, as most of them are: CAPS SHIFT lets go meanwhile.
    down(VK_CODE_SHIFT);
    EXPECT_TRUE(pressed(KEY_CAPS_SHIFT));
    down(VK_APOSTROPHE);
    window_proc(HOST_MSG_CHAR, c.symbol);
    EXPECT_TRUE(pressed(c.key)) << std::hex << static_cast<uint32_t>(c.symbol);
    EXPECT_TRUE(pressed(KEY_SYMBOL_SHIFT));
    EXPECT_EQ(keys_down(), 2) << std::hex << static_cast<uint32_t>(c.symbol);
    tick(20);
    up(VK_APOSTROPHE);
    EXPECT_EQ(keys_down(), 1) << "only CAPS SHIFT, for the Shift still held";
    EXPECT_TRUE(pressed(KEY_CAPS_SHIFT));
    up(VK_CODE_SHIFT);
    EXPECT_EQ(keys_down(), 0);
  }
}

TEST_F(DesktopKeys, ACharacterReplacesItsKeysOwnMeaning) {
  // A layout where Shift+2 types '"': the digit and CAPS SHIFT give way to SYMBOL+P.
  down(VK_CODE_SHIFT);
  down('2');
  window_proc(HOST_MSG_CHAR, '"');
  EXPECT_EQ(keys_down(), 2);
  EXPECT_TRUE(pressed(0x50) && pressed(KEY_SYMBOL_SHIFT));
  // Up within the same frame: held for that frame, then released, the Shift's CAPS back.
  up('2');
  EXPECT_TRUE(pressed(0x50));
  tick(20);
  EXPECT_EQ(keys_down(), 1);
  EXPECT_TRUE(pressed(KEY_CAPS_SHIFT));
  up(VK_CODE_SHIFT);

  // Letters, digits and space are their own keys: the character changes nothing.
  down('P');
  window_proc(HOST_MSG_CHAR, 'p');
  EXPECT_EQ(keys_down(), 1);
  EXPECT_TRUE(pressed(0x50));
  tick(20);
  up('P');
  // A character no key types leaves the key's own meaning alone.
  down('E');
  window_proc(HOST_MSG_CHAR, U'é');
  EXPECT_TRUE(pressed(0x22));
  EXPECT_EQ(keys_down(), 1);
  // Ctrl stays SYMBOL SHIFT for games: Ctrl with a letter types no character at all.
  tick(20);
  up('E');
  down(VK_CODE_CONTROL);
  down('P');
  EXPECT_TRUE(pressed(0x50) && pressed(KEY_SYMBOL_SHIFT));
}

TEST_F(DesktopKeys, MuteKeepsTheSlotsGoingWithSilence) {
  headless_audio_set_auto_return(true);
  audio_open();
  machine.ear_out = 1;  // a steady level of 8000
  down(VK_CODE_F4);
  EXPECT_EQ(app.shell.muted, 1);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Muted)");
  EXPECT_EQ(keys_down(), 0);
  for (int i = 0; i < 12; ++i) tick(20);
  std::vector<int16_t> played = headless_audio_recording();
  ASSERT_EQ(played.size(), 12u * SAMPLES_PER_FRAME) << "every frame still queued its slot";
  EXPECT_EQ(played[0], 8000) << "faded out over the first frame";
  EXPECT_LT(played[SAMPLES_PER_FRAME - 1], 20);
  for (size_t i = SAMPLES_PER_FRAME; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
  EXPECT_TRUE(headless_audio_faults().empty());

  // The frame-rate title comes back a second later; F4 again fades the sound back in.
  for (int i = 0; i < 40; ++i) tick(20);
  EXPECT_EQ(headless_record().titles.back().find("tollvane ("), 0u);
  EXPECT_NE(headless_record().titles.back(), "tollvane (Muted)");
  down(VK_CODE_F4);
  tick(20);
  tick(20);
  played = headless_audio_recording();
  EXPECT_EQ(played[played.size() - 2 * SAMPLES_PER_FRAME], 0);
  EXPECT_EQ(played.back(), 8000);

  // Alt+F4 is not mute: it goes on to the platform, which closes the window.
  window_proc(HOST_MSG_SYSKEYDOWN, VK_CODE_MENU);
  EXPECT_TRUE(window_proc(HOST_MSG_SYSKEYDOWN, VK_CODE_F4));
  EXPECT_EQ(app.shell.muted, 0);
}

TEST_F(DesktopKeys, F12HeldRunsFramesAsFastAsItCanWithoutSound) {
  headless_audio_set_auto_return(true);
  audio_open();
  down(VK_CODE_F12);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Fast)");
  const uint8_t start = machine.frame_count;
  tick(20);
  // The headless clock stands still during the tick, so the cap ends the run.
  EXPECT_EQ(static_cast<uint8_t>(machine.frame_count - start), 1 + FAST_MAX_FRAMES);
  EXPECT_EQ(headless_audio_recording().size(), size_t{SAMPLES_PER_FRAME}) << "one frame's slot a frame due";
  down(VK_CODE_F12);  // auto-repeat
  for (int i = 0; i < 60; ++i) tick(20);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Fast)") << "the frame-rate title waits";

  up(VK_CODE_F12);
  EXPECT_EQ(headless_record().titles.back(), "tollvane");
  const uint8_t after = machine.frame_count;
  tick(20);
  EXPECT_EQ(static_cast<uint8_t>(machine.frame_count - after), 1) << "back to real time, nothing owed";
}

TEST_F(DesktopKeys, F11AndAltEnterToggleFullscreen) {
  down(VK_CODE_F11);
  EXPECT_TRUE(headless_record().fullscreen);
  EXPECT_EQ(headless_record().presents, 1);
  down(VK_CODE_F11);
  EXPECT_FALSE(headless_record().fullscreen);

  window_proc(HOST_MSG_SYSKEYDOWN, VK_CODE_MENU);
  EXPECT_FALSE(window_proc(HOST_MSG_SYSKEYDOWN, VK_CODE_RETURN)) << "consumed";
  EXPECT_TRUE(headless_record().fullscreen);
  EXPECT_FALSE(pressed(KEY_ENTER));
  window_proc(HOST_MSG_SYSKEYUP, VK_CODE_MENU);
  down(VK_CODE_RETURN);
  EXPECT_TRUE(pressed(KEY_ENTER)) << "Enter alone is ENTER";
  EXPECT_TRUE(headless_record().fullscreen);
}

TEST_F(DesktopKeys, TheFrameClockFollowsTheWaveDevicesBacklog) {
  struct Case {
    int32_t backlog;
    uint32_t min_frames;
    uint32_t max_frames;
  };
  // Two seconds of 10 ms ticks: 100 frames by the timer alone.
  for (Case c : {Case{-1, 100, 100}, Case{AUDIO_BACKLOG_TARGET, 100, 100}, Case{0, 105, 125},
                 Case{AUDIO_BACKLOG_TARGET * 3, 80, 95}}) {
    SetUp();
    headless_audio_set_backlog(c.backlog);
    uint32_t frames = 0;
    for (int i = 0; i < 200; ++i) {
      const uint8_t before = machine.frame_count;
      tick(10);
      frames += static_cast<uint8_t>(machine.frame_count - before);
    }
    EXPECT_GE(frames, c.min_frames) << "backlog " << c.backlog;
    EXPECT_LE(frames, c.max_frames) << "backlog " << c.backlog;
  }
}

}  // namespace

namespace {

// Text row `row` (0-23) of display memory, read with the ROM's character set ('?' where no
// character matches); trailing spaces dropped.
std::string display_row(int row) {
  std::string text;
  for (int column = 0; column < 32; ++column) {
    uint8_t cell[8];
    for (int y = 0; y < 8; ++y)
      cell[y] = machine.memory[0x4000 + ((row & 0x18) << 8) + (y << 8) + ((row & 7) << 5) + column];
    char found = '?';
    for (int c = 0x20; c < 0x80; ++c)
      if (std::memcmp(cell, machine.rom + 0x3D00 + (c - 0x20) * 8, 8) == 0) found = static_cast<char>(c);
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(DesktopKeys, PasteTypesEveryCharacterOnceAndEscStopsIt) {
  REQUIRE_ROM();
  machine_reset(machine);
  for (int i = 0; i < 150; ++i) tick(20);  // the ROM's start-up
  ASSERT_NE(display_row(23).find("1982 Sinclair"), std::string::npos) << display_row(23);

  // A 40-character line with its ENTER; the host's Ctrl (for Ctrl+V) must not become SYMBOL
  // SHIFT in the middle of it. In the editor's K mode the first key, p, is PRINT.
  headless_record().clipboard = "p\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"\r\n";
  headless_record().clipboard_has_text = true;
  down(VK_CODE_CONTROL);
  down('V');
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Typing)");
  up('V');
  up(VK_CODE_CONTROL);
  down('Q');  // the keyboard belongs to the paste meanwhile
  int frames = 0;
  while (app.shell.pasting && frames < 2000) {
    tick(20);
    ++frames;
  }
  EXPECT_EQ(app.shell.pasting, 0) << "still typing after " << frames << " frames";
  for (int i = 0; i < 25; ++i) tick(20);
  EXPECT_EQ(display_row(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(display_row(1), "6789");
  EXPECT_EQ(display_row(23), "0 OK, 0:1");
  EXPECT_EQ(headless_record().titles.back(), "tollvane") << "the plain title until the next rate";
  EXPECT_EQ(keys_down(), 0);

  // Esc stops a long paste (and does not pause); what is left is not typed.
  headless_record().clipboard = std::string(200, 'a');
  down(VK_CODE_INSERT);  // Insert alone is nothing
  EXPECT_EQ(app.shell.pasting, 0);
  down(VK_CODE_SHIFT);
  down(VK_CODE_INSERT);
  EXPECT_EQ(app.shell.pasting, 1) << "Shift+Insert pastes too";
  up(VK_CODE_SHIFT);
  for (int i = 0; i < 20; ++i) tick(20);
  down(VK_CODE_ESCAPE);
  EXPECT_EQ(app.shell.pasting, 0);
  EXPECT_EQ(app.shell.paused, 0);
  for (int i = 0; i < 5; ++i) tick(20);
  EXPECT_EQ(keys_down(), 0);
  EXPECT_LT(display_row(22).size() + display_row(23).size(), 40u) << "the paste went on";

  // Characters no key types are left out, and said so.
  headless_record().clipboard = "\xE2\x80\x9C" "a";  // a curly quote, then a
  down(VK_CODE_CONTROL);
  down('V');
  EXPECT_EQ(headless_record().errors.size(), 1u);
  EXPECT_EQ(app.shell.pasting, 1);
}

}  // namespace

namespace {

class TypingFast : public DesktopKeys {
 protected:
  // A key as a quick typist strikes it: down for a frame, then the next one a frame later.
  void strike(uint32_t vk, char32_t typed = 0, bool shifted = false) {
    if (shifted) down(VK_CODE_SHIFT);
    down(vk);
    if (typed) window_proc(HOST_MSG_CHAR, typed);
    tick(20);
    up(vk);
    if (shifted) up(VK_CODE_SHIFT);
    tick(20);
  }
};

TEST_F(TypingFast, ACharacterOnTheKeyJustUsedWaitsAndTheKeysAfterItKeepTheirOrder) {
  REQUIRE_ROM();
  machine_reset(machine);
  for (int i = 0; i < 150; ++i) tick(20);  // the ROM's start-up
  ASSERT_NE(display_row(23).find("1982 Sinclair"), std::string::npos) << display_row(23);

  // p"A""B" and Enter: PRINT, then '"' on the same P key a frame after it, two '"' in a row, and
  // the letters between them struck while a '"' is still waiting.
  strike('P', 'p');
  strike(VK_APOSTROPHE, '"', true);
  strike('A', 'A', true);
  strike(VK_APOSTROPHE, '"', true);
  strike(VK_APOSTROPHE, '"', true);
  strike('B', 'B', true);
  strike(VK_APOSTROPHE, '"', true);
  strike(VK_CODE_RETURN);
  for (int i = 0; i < 150; ++i) tick(20);
  EXPECT_EQ(display_row(0), "A\"B");
  EXPECT_EQ(display_row(23), "0 OK, 0:1");
  EXPECT_EQ(keys_down(), 0);
  EXPECT_EQ(app.shell.held_back_count, 0);

  // A typist far ahead of the machine: the held-back line drains and no key is left down.
  for (int i = 0; i < 100; ++i) {
    down(VK_CODE_SHIFT);
    down(VK_APOSTROPHE);
    window_proc(HOST_MSG_CHAR, '"');
    up(VK_APOSTROPHE);
    up(VK_CODE_SHIFT);
  }
  for (int i = 0; i < 2000 && (app.shell.held_back_count || app.shell.typed_count); ++i) tick(20);
  EXPECT_EQ(app.shell.held_back_count, 0);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(TypingFast, TheHostsRepeatOfAHeldCharacterKeepsItsKeysDown) {
  for (int i = 0; i < 10; ++i) tick(20);  // every key has rested
  down(VK_CODE_SHIFT);
  down(VK_APOSTROPHE);
  window_proc(HOST_MSG_CHAR, '"');
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_TRUE(pressed(0x50) && pressed(KEY_SYMBOL_SHIFT)) << "frame " << frame;
    EXPECT_FALSE(pressed(KEY_CAPS_SHIFT));
    if (frame % 2) {  // the host repeats the key and its character
      down(VK_APOSTROPHE);
      window_proc(HOST_MSG_CHAR, '"');
    }
    tick(20);
  }
  EXPECT_EQ(app.shell.held_back_count, 0);
  up(VK_APOSTROPHE);
  up(VK_CODE_SHIFT);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(TypingFast, ATypistsTapsComeOutInOrder) {
  REQUIRE_ROM();
  // p"HI";"!" and Enter as xdotool types them into the SDL program: a key every 56 ms, each down
  // for 28 ms, and for a shifted symbol the character before its key's own key-down (the order
  // SDL delivers them in there), so the character's host key is Shift.
  struct Tap {
    uint32_t vk;
    char32_t typed;
    bool shifted;
  };
  const Tap taps[] = {{'P', 'p', false},          {VK_APOSTROPHE, '"', true}, {'H', 'H', true},
                      {'I', 'I', true},           {VK_APOSTROPHE, '"', true}, {0xBA, ';', false},
                      {VK_APOSTROPHE, '"', true}, {'1', '!', true},           {VK_APOSTROPHE, '"', true},
                      {VK_CODE_RETURN, 0, false}};
  machine_reset(machine);
  for (int i = 0; i < 150; ++i) tick(20);
  auto wait_ms = [&](int ms) {
    for (int i = 0; i < ms / 4; ++i) tick(4);
  };
  for (const Tap& t : taps) {
    if (t.shifted) {
      down(VK_CODE_SHIFT);
      window_proc(HOST_MSG_CHAR, t.typed);
      down(t.vk);
    } else {
      down(t.vk);
      if (t.typed) window_proc(HOST_MSG_CHAR, t.typed);
    }
    wait_ms(28);
    if (t.shifted) up(VK_CODE_SHIFT);
    up(t.vk);
    wait_ms(28);
  }
  for (int i = 0; i < 200; ++i) tick(20);
  EXPECT_EQ(display_row(0), "HI!");
  EXPECT_EQ(display_row(23), "0 OK, 0:1");
  EXPECT_EQ(keys_down(), 0);
}

// Any sequence of host key messages, ticks and characters, in any order the backends may deliver
// them: once every host key is up again and the held-back line has had time to play, no
// Spectrum key is left down and nothing is left waiting.
TEST_F(TypingFast, AnyKeySequenceEndsWithEveryKeyUp) {
  const uint32_t vks[] = {'P', 'A', '1', '2', 'O', VK_APOSTROPHE, 0xBA, VK_CODE_SHIFT, VK_CODE_CONTROL,
                          VK_CODE_RETURN, VK_CODE_BACK, VK_CODE_LEFT, VK_CODE_NUMPAD0 + 8, VK_CODE_SPACE};
  const char32_t typed[] = {'"', ';', '!', '@', 'p', 'A', ':', '~', U'£', '<'};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int sequence = 0; sequence < 300; ++sequence) {
    std::vector<uint32_t> down_keys;
    for (int step = 0; step < 60; ++step) {
      const uint32_t vk = vks[next(std::size(vks))];
      switch (next(5)) {
        case 0:
          down(vk);
          down_keys.push_back(vk);
          break;
        case 1:
          up(vk);
          break;
        case 2:
          window_proc(HOST_MSG_CHAR, typed[next(std::size(typed))]);
          break;
        default:
          tick(next(3) * 10);
          break;
      }
    }
    for (uint32_t vk : down_keys) up(vk);
    for (int i = 0; i < 400 && (app.shell.held_back_count || app.shell.typed_count || shell_typing_busy()); ++i)
      tick(20);
    tick(20);
    tick(20);
    ASSERT_EQ(app.shell.held_back_count, 0) << "sequence " << sequence;
    ASSERT_EQ(keys_down(), 0) << "sequence " << sequence;
    ASSERT_EQ(port_in(machine, 0x001F), 0x00) << "sequence " << sequence;
  }
}

}  // namespace
