// Names that carry a loader's extension but are not plain files: a folder, a device. Each gets
// its loader's "cannot open" message and leaves the running machine as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media/media_test_files.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Pairs a file name, whose extension picks the loader, with the exact error text that loader must
// report for it.
struct NotAFileCase {
  const char* name;
  const char* message;
};

// A machine with recognisable registers, memory and border, not paused.
void give_machine_a_state() {
  clear_machine();
  // Byte i holds i * 7 cut to 8 bits, so neighbouring addresses differ and any overwrite shows;
  // address 40, for example, holds 280 - 256 = 24.
  for (size_t i = 0; i < sizeof machine.memory; ++i) machine.memory[i] = static_cast<uint8_t>(i * 7);
  machine.cpu.pc = 0x8123;
  machine.cpu.sp = 0xFEDC;
  machine.cpu.af = 0x1234;
  machine.border_colour = 5;
}

// Checks the same pattern and registers that give_machine_a_state sets, and that a failed open has
// not left the machine paused. ASSERT_EQ in the memory loop stops at the first changed byte
// instead of reporting thousands.
void expect_machine_untouched(const std::string& name) {
  SCOPED_TRACE(name);
  for (size_t i = 0; i < sizeof machine.memory; ++i)
    ASSERT_EQ(machine.memory[i], static_cast<uint8_t>(i * 7)) << "memory at " << i;
  EXPECT_EQ(machine.cpu.pc, 0x8123);
  EXPECT_EQ(machine.cpu.sp, 0xFEDC);
  EXPECT_EQ(machine.cpu.af, 0x1234);
  EXPECT_EQ(machine.border_colour, 5);
  EXPECT_EQ(app.shell.paused, 0);
}

// The three snapshot extensions share one message; .scr reports its own.
constexpr NotAFileCase CASES[] = {
    {"d.tap", "cannot open snapshot file"},
    {"d.tzx", "cannot open snapshot file"},
    {"d.z80", "cannot open snapshot file"},
    {"d.scr", "cannot open screen file"},
};

TEST(MediaFile, AFolderWithALoadersExtensionCannotBeOpened) {
  const auto folder = test_folder();
  for (const NotAFileCase& c : CASES) {
    const std::string path = (folder / c.name).string();
    std::filesystem::create_directory(path);
    // The state is set again for each case, so every case starts from the same known machine.
    give_machine_a_state();
    open_file(path.c_str());
    EXPECT_EQ(headless_record().errors, Strings{c.message}) << c.name;
    expect_machine_untouched(c.name);
  }
}

TEST(MediaFile, ADeviceBehindALinkCannotBeOpened) {
  // /dev/zero never ends: read as a snapshot its zero page headers would loop for ever.
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  const auto folder = test_folder();
  for (const NotAFileCase& c : CASES) {
    const std::filesystem::path link = folder / c.name;
    std::error_code error;
    // The error_code overload lets a system that refuses links skip the test instead of throwing;
    // GTEST_SKIP returns from the whole test, so the later cases are skipped too.
    std::filesystem::create_symlink("/dev/zero", link, error);
    if (error) GTEST_SKIP() << "cannot make a symbolic link: " << error.message();
    give_machine_a_state();
    open_file(link.string().c_str());
    EXPECT_EQ(headless_record().errors, Strings{c.message}) << c.name;
    expect_machine_untouched(c.name);
  }
}

TEST(MediaFile, ALinkToAPlainFileStillLoads) {
  const auto folder = test_folder();
  Bytes screen(SCREEN_FILE_SIZE, 0x3C);
  write_file(folder / "real.scr", screen);
  std::error_code error;
  std::filesystem::create_symlink(folder / "real.scr", folder / "link.scr", error);
  if (error) GTEST_SKIP() << "cannot make a symbolic link: " << error.message();
  clear_machine();
  screen_load((folder / "link.scr").string().c_str());
  EXPECT_EQ(headless_record().errors, Strings{});
  // The first and last bytes at 0x4000 show that the link was followed and the whole file was
  // copied into screen memory.
  EXPECT_EQ(machine.memory[0x4000], 0x3C);
  EXPECT_EQ(machine.memory[0x4000 + SCREEN_FILE_SIZE - 1], 0x3C);
}

}  // namespace
