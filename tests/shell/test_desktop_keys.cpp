// The desktop program's keys beyond the emulator's own: joystick from pads and the keypad, taps
// shorter than a frame, characters typed whatever host keys made them, mute, fast-forward,
// fullscreen, and the frame clock steered by the wave device's backlog.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "shell/host.h"
#include "shell/shell.h"
#include "host_fixture.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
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
  void down(uint32_t vk) { window_proc(ShellMessage::key_down, vk); }
  void up(uint32_t vk) { window_proc(ShellMessage::key_up, vk); }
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

    window_proc(ShellMessage::pad, c.bit);
    EXPECT_EQ(port_in(machine, 0x001F), c.bit) << "pad";
    shell_frame_done();
    window_proc(ShellMessage::pad, 0);
    EXPECT_EQ(port_in(machine, 0x001F), 0x00);
  }
  // Pad and keypad together; the other keypad keys are nothing.
  window_proc(ShellMessage::pad, KEMPSTON_UP | KEMPSTON_FIRE);
  down(VK_CODE_NUMPAD0 + 6);
  down(VK_CODE_NUMPAD0 + 7);
  EXPECT_EQ(port_in(machine, 0x001F), KEMPSTON_UP | KEMPSTON_FIRE | KEMPSTON_RIGHT);
  EXPECT_EQ(port_in(machine, 0xFEFE) | 0xE0, 0xFF) << "the ULA's port is untouched";
}

// A program that counts the frames in which key A is down: at every frame interrupt (IM 0 with
// 0xFF on the bus is RST 38h) it reads half-row 1 and adds A's bit, inverted, to (0x8000).
// The handler is the program's own code in RAM (JP 9000h from 38h), as a game's is.
void load_key_counter() {
  const uint8_t main_loop[] = {0xFB, 0x76, 0x18, 0xFC};  // EI; HALT; JR back
  const uint8_t jump[] = {0xC3, 0x00, 0x90};             // JP 9000h
  const uint8_t handler[] = {0x3E, 0xFD, 0xDB, 0xFE, 0x2F, 0xE6, 0x01, 0x21, 0x00,
                             0x80, 0x86, 0x77, 0xFB, 0xC9};
  std::memcpy(machine.memory, main_loop, sizeof main_loop);
  std::memcpy(machine.memory + 0x38, jump, sizeof jump);
  std::memcpy(machine.memory + 0x9000, handler, sizeof handler);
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
  window_proc(ShellMessage::pad, KEMPSTON_FIRE);
  window_proc(ShellMessage::pad, 0);
  EXPECT_EQ(port_in(machine, 0x001F), KEMPSTON_FIRE);
  tick(20);
  EXPECT_EQ(port_in(machine, 0x001F), 0x00);
}

TEST_F(DesktopKeys, AProgramReadingTheKeysItselfGetsThemAtOnceAndTogether) {
  REQUIRE_ROM();
  // In the ROM's editor, a key is a stroke for the keyboard script: no key goes down before a
  // frame plays it, and the second waits for the first.
  machine_reset(machine);
  for (int i = 0; i < 150; ++i) tick(20);
  down('A');
  down('P');
  EXPECT_EQ(keys_down(), 0);
  EXPECT_TRUE(shell_typing_busy());
  tick(20);
  EXPECT_TRUE(pressed(0x10));
  EXPECT_FALSE(pressed(0x50)) << "two keys at once: the ROM would take neither";
  up('A');
  up('P');
  for (int i = 0; i < 30; ++i) tick(20);
  EXPECT_EQ(keys_down(), 0);

  // The program's own code reads the keyboard: keys go down at once, together, and a typed
  // symbol with them.
  load_key_counter();
  tick(20);
  tick(20);
  down('A');
  down('P');
  EXPECT_TRUE(pressed(0x10) && pressed(0x50));
  down(VK_CODE_SHIFT);
  down(VK_APOSTROPHE);
  window_proc(ShellMessage::char_typed, '"');
  EXPECT_TRUE(pressed(KEY_SYMBOL_SHIFT) && pressed(0x50) && pressed(0x10));
  EXPECT_FALSE(shell_typing_busy());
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
    window_proc(ShellMessage::char_typed, c.symbol);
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
  window_proc(ShellMessage::char_typed, '"');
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
  window_proc(ShellMessage::char_typed, 'p');
  EXPECT_EQ(keys_down(), 1);
  EXPECT_TRUE(pressed(0x50));
  tick(20);
  up('P');
  // A character no key types leaves the key's own meaning alone.
  down('E');
  window_proc(ShellMessage::char_typed, U'é');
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
  window_proc(ShellMessage::sys_key_down, VK_CODE_MENU);
  EXPECT_TRUE(window_proc(ShellMessage::sys_key_down, VK_CODE_F4));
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

  window_proc(ShellMessage::sys_key_down, VK_CODE_MENU);
  EXPECT_FALSE(window_proc(ShellMessage::sys_key_down, VK_CODE_RETURN)) << "consumed";
  EXPECT_TRUE(headless_record().fullscreen);
  EXPECT_FALSE(pressed(KEY_ENTER));
  window_proc(ShellMessage::sys_key_up, VK_CODE_MENU);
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
    if (typed) window_proc(ShellMessage::char_typed, typed);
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
  EXPECT_FALSE(shell_typing_busy());

  // A typist far ahead of the machine: the held-back line drains and no key is left down.
  for (int i = 0; i < 100; ++i) {
    down(VK_CODE_SHIFT);
    down(VK_APOSTROPHE);
    window_proc(ShellMessage::char_typed, '"');
    up(VK_APOSTROPHE);
    up(VK_CODE_SHIFT);
  }
  for (int i = 0; i < 2000 && (shell_typing_busy() || app.shell.typed_count); ++i) tick(20);
  EXPECT_FALSE(shell_typing_busy());
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(TypingFast, TheHostsRepeatOfAHeldCharacterKeepsItsKeysDown) {
  for (int i = 0; i < 10; ++i) tick(20);  // every key has rested
  down(VK_CODE_SHIFT);
  down(VK_APOSTROPHE);
  window_proc(ShellMessage::char_typed, '"');
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_TRUE(pressed(0x50) && pressed(KEY_SYMBOL_SHIFT)) << "frame " << frame;
    EXPECT_FALSE(pressed(KEY_CAPS_SHIFT));
    if (frame % 2) {  // the host repeats the key and its character
      down(VK_APOSTROPHE);
      window_proc(ShellMessage::char_typed, '"');
    }
    tick(20);
  }
  EXPECT_FALSE(shell_typing_busy());
  up(VK_APOSTROPHE);
  up(VK_CODE_SHIFT);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(TypingFast, ATypistsTapsComeOutInOrder) {
  REQUIRE_ROM();
  // p"HI";"!" and Enter, a key every 56 ms, each down for 28 ms, and for a shifted symbol the
  // character before its key's own key-down, so that it comes while Shift is the last key down
  // (a backend that hands characters on late could deliver them so).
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
      window_proc(ShellMessage::char_typed, t.typed);
      down(t.vk);
    } else {
      down(t.vk);
      if (t.typed) window_proc(ShellMessage::char_typed, t.typed);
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
          window_proc(ShellMessage::char_typed, typed[next(std::size(typed))]);
          break;
        default:
          tick(next(3) * 10);
          break;
      }
    }
    for (uint32_t vk : down_keys) up(vk);
    for (int i = 0; i < 400 && (app.shell.typed_count || shell_typing_busy()); ++i)
      tick(20);
    tick(20);
    tick(20);
    ASSERT_FALSE(shell_typing_busy()) << "sequence " << sequence;
    ASSERT_EQ(keys_down(), 0) << "sequence " << sequence;
    ASSERT_EQ(port_in(machine, 0x001F), 0x00) << "sequence " << sequence;
  }
}

}  // namespace

namespace {

// A character as a US keyboard types it: the host key, with or without Shift, and whether the
// backend sends a character message for it (Enter sends none).
struct UsKey {
  uint32_t vk;
  bool shifted;
  bool sends_char;
};

UsKey us_key(char32_t c) {
  if (c >= 'a' && c <= 'z') return {static_cast<uint32_t>(c - 'a' + 'A'), false, true};
  if (c >= 'A' && c <= 'Z') return {static_cast<uint32_t>(c), true, true};
  if (c >= '0' && c <= '9') return {static_cast<uint32_t>(c), false, true};
  if (c == '\n') return {VK_CODE_RETURN, false, false};
  const std::u32string shifted_digits = U")!@#$%^&*(";
  if (const size_t at = shifted_digits.find(c); at != std::u32string::npos)
    return {static_cast<uint32_t>('0' + at), true, true};
  struct Punctuation {
    uint32_t vk;
    char32_t plain;
    char32_t shifted;
  };
  const Punctuation keys[] = {{0xBA, ';', ':'},          {0xBB, '=', '+'},           {VK_CODE_COMMA, ',', '<'},
                              {0xBD, '-', '_'},          {VK_CODE_PERIOD, '.', '>'}, {0xBF, '/', '?'},
                              {0xC0, '`', '~'},          {0xDB, '[', '{'},           {0xDC, '\\', '|'},
                              {0xDD, ']', '}'},          {VK_APOSTROPHE, '\'', '"'}, {VK_CODE_SPACE, ' ', ' '}};
  for (const Punctuation& key : keys) {
    if (c == key.plain) return {key.vk, false, true};
    if (c == key.shifted) return {key.vk, true, true};
  }
  return {0xE9, false, true};  // typed by a key of another layout, as '£' and '©' are
}

// The two lines a person types: PRINT "HI", then PRINT of a string of every symbol the keyboard
// has ('""' in a string is one '"'). What the screen should show after them, rows 0 to 2, as the
// ROM's character set codes them ('£' is 0x60, '©' 0x7F).
const std::u32string TYPED_LINES = U"p\"HI\"\np\"!@#$%&'()_<>;\"\"^-+=:£?/*,.[]{}~|\\©\"\n";
const std::string PRINTED_ROWS[3] = {"HI", "!@#$%&'()_<>;\"^-+=:`?/*,.[]{}~|\\", "\x7F"};

class TypingAtAnyPace : public DesktopKeys {
 protected:
  void wait_frames(int frames) {
    for (int i = 0; i < frames; ++i) tick(20);
  }
  // Types the lines as a person does, a key every `gap` frames: Shift, the key and its
  // character together, and the key back up `hold` frames later.
  void type_lines(int gap, int hold) {
    for (char32_t c : TYPED_LINES) {
      const UsKey key = us_key(c);
      if (key.shifted) down(VK_CODE_SHIFT);
      down(key.vk);
      if (key.sends_char) window_proc(ShellMessage::char_typed, c);
      wait_frames(hold);
      up(key.vk);
      if (key.shifted) up(VK_CODE_SHIFT);
      wait_frames(gap - hold);
    }
    for (int i = 0; i < 3000 && shell_typing_busy(); ++i) tick(20);
    wait_frames(50);
  }
};

TEST_F(TypingAtAnyPace, EveryCharacterOnceAndInOrderAtEveryGapFromOneToThirtyFrames) {
  REQUIRE_ROM();
  machine_reset(machine);
  wait_frames(150);  // the ROM's start-up
  ASSERT_NE(display_row(23).find("1982 Sinclair"), std::string::npos) << display_row(23);
  const auto started = std::make_unique<Machine>(machine);
  for (int gap = 1; gap <= 30; ++gap) {
    // Each key tapped (up at once), and each held for half the gap.
    for (int hold : {0, gap / 2}) {
      machine = *started;
      set_paused(0);  // the frame clock from now, or the first tick would catch up on every run so far
      type_lines(gap, hold);
      const std::string rows[3] = {display_row(0), display_row(1), display_row(2)};
      EXPECT_TRUE(rows[0] == PRINTED_ROWS[0] && rows[1] == PRINTED_ROWS[1] && rows[2] == PRINTED_ROWS[2])
          << "a key every " << gap << " frames, held " << hold << ": \"" << rows[0] << "\" \"" << rows[1]
          << "\" \"" << rows[2] << "\"";
      EXPECT_EQ(display_row(23), "0 OK, 0:1") << "gap " << gap << ", held " << hold;
      EXPECT_EQ(keys_down(), 0) << "gap " << gap << ", held " << hold;
    }
  }
}

}  // namespace

namespace {

// A tape block as the ROM saves it: length, flag byte, bytes, checksum.
void append_tap_block(std::vector<uint8_t>& tap, uint8_t flag, const std::vector<uint8_t>& bytes) {
  const size_t length = bytes.size() + 2;
  tap.push_back(static_cast<uint8_t>(length));
  tap.push_back(static_cast<uint8_t>(length >> 8));
  uint8_t check = flag;
  tap.push_back(flag);
  for (uint8_t b : bytes) {
    tap.push_back(b);
    check ^= b;
  }
  tap.push_back(check);
}

TEST_F(DesktopKeys, AKeyPressedAndReleasedDuringATapeLoadComesUpAgain) {
  REQUIRE_ROM();
  // A program of 30000 bytes (that LOAD "" loads): four minutes of tape, several loading
  // batches.
  const std::vector<uint8_t> header = {0, 'k', 'e', 'y', 's', ' ', ' ', ' ', ' ', ' ', ' ',
                                       0x30, 0x75, 0x00, 0x80, 0x30, 0x75};
  std::vector<uint8_t> tap;
  append_tap_block(tap, 0x00, header);
  append_tap_block(tap, 0xFF, std::vector<uint8_t>(30000, 0xFF));
  ScratchFolder folder;
  std::ofstream(folder.file("keys.tap"), std::ios::binary)
      .write(reinterpret_cast<const char*>(tap.data()), static_cast<std::streamsize>(tap.size()));
  open_file(folder.file("keys.tap").c_str());
  for (int i = 0; i < 1000 && !tape_playing(machine); ++i) tick(20);
  ASSERT_TRUE(tape_playing(machine));
  tick(20);  // a first batch of frames
  for (uint32_t vk : {uint32_t{'A'}, uint32_t{VK_CODE_RETURN}, uint32_t{'P'}}) {
    down(vk);
    up(vk);
    tick(20);  // the next batch, with the deck still playing
    ASSERT_TRUE(tape_playing(machine));
    EXPECT_EQ(keys_down(), 0) << "key " << vk << " stays down while the tape plays";
  }
}

}  // namespace
