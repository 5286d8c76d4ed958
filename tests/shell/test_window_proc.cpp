// The window's messages and the seven function keys.
#include "shell/host.h"
#include "shell/shell.h"
#include "host_fixture.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "shell/files.h"
#include "video/renderer.h"

namespace {

class WindowProc : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_host();
    std::fill_n(machine.key_matrix, 8, 0xFF);
  }
  bool key_down(uint32_t vk) { return window_proc(ShellMessage::key_down, vk); }
  bool key_up(uint32_t vk) { return window_proc(ShellMessage::key_up, vk); }
  bool matrix_released() const {
    for (uint8_t row : machine.key_matrix)
      if (row != 0xFF) return false;
    return true;
  }
};

TEST_F(WindowProc, CloseDestroyAndQuitEndTheLoop) {
  struct Case {
    ShellMessage message;
    bool posts_quit;
  };
  for (Case c : {Case{ShellMessage::close, true}, Case{ShellMessage::destroy, true}, Case{ShellMessage::quit, false}}) {
    clear_host();
    app.shell.paused = 1;  // ends the program while paused too
    EXPECT_TRUE(window_proc(c.message, 0)) << "default processing follows";
    EXPECT_EQ(app.shell.running, 0) << static_cast<int>(c.message);
    EXPECT_EQ(headless_loop().quit_posted, c.posts_quit) << static_cast<int>(c.message);
  }
}

TEST_F(WindowProc, PaintPresentsOnlyWhilePaused) {
  EXPECT_TRUE(window_proc(ShellMessage::paint, 0));
  EXPECT_EQ(headless_record().presents, 0);
  app.shell.paused = 1;
  EXPECT_TRUE(window_proc(ShellMessage::paint, 0));
  EXPECT_EQ(headless_record().presents, 1);
}

TEST_F(WindowProc, MessagesOfNoMeaningGoToDefaultProcessing) {
  EXPECT_TRUE(window_proc(ShellMessage::none, 0));
  EXPECT_TRUE(window_proc(ShellMessage::sys_key_up, 'A'));
  EXPECT_TRUE(matrix_released());
  EXPECT_EQ(app.shell.running, 1);
  EXPECT_EQ(app.shell.paused, 0);
  EXPECT_EQ(headless_record().presents, 0);
}

TEST_F(WindowProc, KeysReachTheMatrixAndAltKeyStaysDownUntilAPlainKeyUp) {
  EXPECT_TRUE(key_down('A'));
  EXPECT_EQ(machine.key_matrix[1], 0xFE);
  key_down('A');  // auto-repeat changes nothing
  EXPECT_EQ(machine.key_matrix[1], 0xFE);
  shell_frame_done();  // a frame has seen it: the release goes straight through
  key_up('A');
  EXPECT_TRUE(matrix_released());

  // With Alt held the key comes as a system key-down; its system key-up is not handled.
  window_proc(ShellMessage::sys_key_down, 'A');
  shell_frame_done();
  window_proc(ShellMessage::sys_key_up, 'A');
  EXPECT_EQ(machine.key_matrix[1], 0xFE);
  key_up('A');
  EXPECT_TRUE(matrix_released());
}

TEST_F(WindowProc, EscTogglesThePause) {
  key_down(VK_CODE_ESCAPE);
  EXPECT_EQ(app.shell.paused, 1);
  key_down(VK_CODE_ESCAPE);
  EXPECT_EQ(app.shell.paused, 0);
  EXPECT_EQ(headless_record().titles, (std::vector<std::string>{"tollvane (Paused)", "tollvane"}));
}

TEST_F(WindowProc, F1ShowsHelpThenTheMachineStillPaused) {
  machine.border_colour = 5;
  key_down(VK_CODE_F1);
  EXPECT_EQ(app.shell.help_shown, 1);
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().presents, 1);
  std::vector<uint8_t> help(76800);
  help_decode(help_image, help_image_size, help.data(), help.size());
  EXPECT_EQ(std::memcmp(machine.video.framebuffer, help.data(), help.size()), 0);

  key_down(VK_CODE_F1);
  EXPECT_EQ(app.shell.help_shown, 0);
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().presents, 2);
  EXPECT_EQ(machine.video.framebuffer[0], 5) << "border in the current colour";
  EXPECT_EQ(machine.video.framebuffer[24 * 320 + 32], 0) << "display memory is all zero: paper 0";

  // Esc resumes; the first frame takes the picture back.
  key_down(VK_CODE_ESCAPE);
  EXPECT_EQ(app.shell.paused, 0);
}

TEST_F(WindowProc, F5ResetsTheMachine) {
  REQUIRE_ROM();
  machine.cpu.pc = 0x8000;
  std::fill_n(machine.key_matrix, 8, 0x00);
  key_down(VK_CODE_F5);
  EXPECT_EQ(machine.cpu.pc, 0);
  EXPECT_EQ(std::memcmp(machine.memory, machine.rom, ROM_SIZE), 0);
  EXPECT_TRUE(matrix_released());
}

// F3 switches between the 48K and the 128K with a reset; the title names the 128K, and says when
// it runs 48 BASIC for want of its own ROMs. The model and the ROMs outlast app_clear.
TEST_F(WindowProc, F3SwitchesModelAndResetsWithTheTitleOfEach) {
  REQUIRE_ROM();
  static uint8_t rom0[ROM_SIZE];
  static uint8_t rom1[ROM_SIZE];
  std::fill_n(rom0, ROM_SIZE, 0xF3);  // DI, over and over: the stand-in ROMs only have to differ
  std::fill_n(rom1, ROM_SIZE, 0x00);
  struct Case {
    bool with_rom128;
    const char* title_128;
    uint8_t latch;
    const uint8_t* rom_shown;  // in 0x0000-0x3FFF after the switch
  };
  for (const Case& c : {Case{false, "tollvane 128K (48 BASIC)", 0x10, machine.rom},
                        Case{true, "tollvane 128K", 0x00, rom0}}) {
    clear_host();
    rom128_set(machine, c.with_rom128 ? rom0 : nullptr, c.with_rom128 ? rom1 : nullptr);
    set_paused(0);
    machine.cpu.pc = 0x8000;
    key_down(VK_CODE_F3);
    EXPECT_EQ(machine.model, Model::Spectrum128);
    EXPECT_EQ(machine.cpu.pc, 0) << "reset";
    EXPECT_EQ(machine.paging.latch, c.latch);
    EXPECT_EQ(std::memcmp(machine.memory, c.rom_shown, ROM_SIZE), 0);
    EXPECT_EQ(headless_record().titles.back(), c.title_128);

    // Its states name it too; a file opened keeps the model and writes its title afresh.
    key_down(VK_CODE_ESCAPE);
    EXPECT_EQ(headless_record().titles.back(), "tollvane 128K (Paused)");
    key_down(VK_CODE_ESCAPE);
    headless_record().titles.clear();
    open_file("missing.tap");
    ASSERT_EQ(headless_record().titles.size(), 2u);
    EXPECT_EQ(headless_record().titles[0], "tollvane 128K (Loading)");
    EXPECT_EQ(headless_record().titles[1], c.title_128);
    EXPECT_EQ(machine.model, Model::Spectrum128);

    app_clear();
    EXPECT_EQ(machine.model, Model::Spectrum128);
    EXPECT_EQ(machine.has_rom128, c.with_rom128);
    EXPECT_EQ(machine.rom128[0][0], c.with_rom128 ? 0xF3 : 0x00);

    // Paused, F3 back to the 48K: its titles as ever.
    set_paused(1);
    key_down(VK_CODE_F3);
    EXPECT_EQ(machine.model, Model::Spectrum48);
    EXPECT_EQ(std::memcmp(machine.memory, machine.rom, ROM_SIZE), 0);
    EXPECT_EQ(headless_record().titles.back(), "tollvane (Paused)");
    key_down(VK_CODE_ESCAPE);
    EXPECT_EQ(headless_record().titles.back(), "tollvane");
  }
}

// The ROM's name after start-up: the 128K's own, or that it runs 48 BASIC.
TEST_F(WindowProc, StartUpTitleOfThe128K) {
  static uint8_t rom[ROM_SIZE] = {};
  machine_set_model(machine, Model::Spectrum128);
  set_paused(0);
  shell_show_rom("48.rom");
  EXPECT_EQ(headless_record().titles.back(), "tollvane 128K (48 BASIC)");
  rom128_set(machine, rom, rom);
  std::snprintf(app.shell.rom128_label, sizeof app.shell.rom128_label, "128.rom");
  shell_show_rom("48.rom");
  EXPECT_EQ(headless_record().titles.back(), "tollvane 128K (128.rom)");
  EXPECT_STREQ(shell_rom_label(), "128.rom");
  machine_set_model(machine, Model::Spectrum48);
  EXPECT_STREQ(shell_rom_label(), "48.rom") << "the help picture names the 48K's ROM again";
}

TEST_F(WindowProc, F6F7F8QuickSaveQuickLoadAndSaveScreen) {
  ScratchFolder folder;
  machine.cpu.pc = 0x1234;
  machine.memory[0x8000] = 0xAB;
  std::fill_n(machine.memory + 0x4000, 6912, 0x5A);
  key_down(VK_CODE_F6);
  ASSERT_FALSE(read_bytes("tollvane.z80").empty());

  machine.cpu.pc = 0;
  machine.memory[0x8000] = 0;
  key_down(VK_CODE_F7);
  EXPECT_EQ(machine.cpu.pc, 0x1234);
  EXPECT_EQ(machine.memory[0x8000], 0xAB);

  key_down(VK_CODE_F8);
  EXPECT_EQ(read_bytes("tollvane.scr"), std::vector<uint8_t>(6912, 0x5A));
  EXPECT_TRUE(headless_record().errors.empty());
  EXPECT_TRUE(matrix_released());
}

TEST_F(WindowProc, F10EndsTheLoopWithoutAQuitMessage) {
  key_down(VK_CODE_F10);
  EXPECT_EQ(app.shell.running, 0);
  EXPECT_FALSE(headless_loop().quit_posted);
}

TEST_F(WindowProc, FunctionKeysNeverReachTheKeyboard) {
  ScratchFolder folder;  // F6 and F8 write their files here
  for (uint32_t vk = VK_CODE_F1; vk <= VK_CODE_F1 + 11; ++vk) {
    if (vk == VK_CODE_F5 || vk == VK_CODE_F7) continue;  // reset and load replace the matrix
    key_down(vk);
    key_up(vk);
    shell_frame_done();
    EXPECT_TRUE(matrix_released()) << std::hex << vk;
  }
  key_down(VK_CODE_ESCAPE);
  key_up(VK_CODE_ESCAPE);
  EXPECT_TRUE(matrix_released());
}

TEST_F(WindowProc, DropOpensOnlyTheFirstFile) {
  ScratchFolder folder;
  write_bytes(folder.file("first.scr"), screen_file(0xFF, 0x38));
  write_bytes(folder.file("second.scr"), screen_file(0x00, 0x07));
  headless_queue_drop({folder.file("first.scr"), folder.file("second.scr"), folder.file("third.z80")});
  EXPECT_TRUE(headless_pump_message());
  EXPECT_EQ(machine.memory[0x4000], 0xFF);
  EXPECT_EQ(machine.memory[0x5800], 0x38);
  EXPECT_EQ(app.shell.paused, 1) << "a screen file stays on show";
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Paused)");
  EXPECT_EQ(headless_loop().drops_finished, std::vector<std::string>{folder.file("first.scr")});
  EXPECT_STREQ(app.shell.drop_path, folder.file("first.scr").c_str());
}

TEST_F(WindowProc, ALongDroppedPathIsRefusedNotCut) {
  // A real file sits at the path that cutting the dropped name to the buffer would give: it must
  // not be opened in place of the one the user dropped.
  ScratchFolder folder;
  std::string cut = folder.file("");
  cut += std::string(255 - cut.size() - 4, 'x') + ".scr";
  ASSERT_EQ(cut.size(), 255u);
  write_bytes(cut, screen_file(0xFF, 0x38));
  headless_queue_drop({cut + "-and-more-of-the-real-name.scr"});
  ASSERT_TRUE(headless_pump_message());
  EXPECT_EQ(machine.memory[0x4000], 0x00) << "the file at the cut path was opened";
  EXPECT_EQ(app.shell.paused, 0);
  EXPECT_EQ(headless_record().errors, std::vector<std::string>{"file name too long"});
  EXPECT_EQ(headless_loop().drops_finished.size(), 1u) << "the drop is released all the same";

  // A path of exactly 255 bytes fits and opens.
  headless_queue_drop({cut});
  ASSERT_TRUE(headless_pump_message());
  EXPECT_EQ(machine.memory[0x4000], 0xFF);
  // The direct call says no default processing follows.
  EXPECT_FALSE(window_proc(ShellMessage::drop_files, 1));
}

}  // namespace
