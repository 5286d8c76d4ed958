// Screen files (.scr) and the choice of loader by the file name's last four bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/host.h"
#include "shell/shell.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media/media_test_files.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A screen image with a different byte at every position of its first 256 bytes.
Bytes screen_image(size_t size) {
  Bytes out(size);
  // Five is odd, so i * 5 + 1 takes each of the 256 byte values once per 256 positions. For
  // example, i = 0 gives 1, i = 51 gives 1 (256 wraps to 0), and i = 255 gives 252.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 5 + 1);
  return out;
}

TEST(ScreenFile, LoadPausesAndShowsThePicture) {
  clear_machine();
  machine.border_colour = 2;
  Bytes image = screen_image(SCREEN_FILE_SIZE);
  std::memset(image.data(), 0xFF, 32);         // the top pixel line of the first 32 cells: ink
  std::memset(image.data() + 6144, 0x07, 32);  // white ink on black paper in row 0
  const auto path = test_folder() / "pic.scr";
  write_file(path, image);
  // 0x5B00 is 0x4000 + 6912, the first byte past the screen, so this marker shows the load stops
  // at the screen's end.
  machine.memory[0x5B00] = 0x42;
  screen_load(path.string().c_str());

  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_TRUE(std::equal(image.begin(), image.end(), machine.memory + 0x4000));
  EXPECT_EQ(machine.memory[0x5B00], 0x42);
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().titles, Strings{"tollvane (Paused)"});
  EXPECT_EQ(headless_record().presents, 1);
  // The framebuffer is 320 by 240, with the display starting at column 32 and row 24, so index 0
  // and the last index both fall in the border.
  EXPECT_EQ(machine.video.framebuffer[0], 2) << "a plain border in the border colour";
  EXPECT_EQ(machine.video.framebuffer[239 * 320 + 319], 2);
  EXPECT_EQ(machine.video.framebuffer[24 * 320 + 32], 7) << "first display pixel: white ink";
  // The second display line starts at file offset 256, not 32. Here image[256] is (256 * 5 + 1) &
  // 0xFF = 1, so bit 7 is clear and row 0's attribute 0x07 gives paper 0.
  EXPECT_EQ(machine.video.framebuffer[25 * 320 + 32], (image[256] & 0x80) ? 7 : 0);
}

TEST(ScreenFile, ShortAndLongFiles) {
  const auto folder = test_folder();
  clear_machine();
  // 8000 bytes covers past the 6912-byte screen, so the bytes just beyond each load can be checked
  // against 0x11.
  std::memset(machine.memory + 0x4000, 0x11, 8000);
  write_file(folder / "short.scr", screen_image(100));
  screen_load((folder / "short.scr").string().c_str());
  EXPECT_EQ(machine.memory[0x4000 + 99], screen_image(100)[99]);
  EXPECT_EQ(machine.memory[0x4000 + 100], 0x11) << "the rest of the display keeps its contents";

  write_file(folder / "long.scr", screen_image(7000));
  screen_load((folder / "long.scr").string().c_str());
  EXPECT_EQ(machine.memory[0x4000 + 6911], screen_image(7000)[6911]);
  EXPECT_EQ(machine.memory[0x4000 + 6912], 0x11) << "only 6912 bytes are read";
  EXPECT_EQ(headless_record().errors, Strings{});
}

TEST(ScreenFile, MissingFileNeitherLoadsNorPauses) {
  clear_machine();
  const auto folder = test_folder();
  screen_load((folder / "absent.scr").string().c_str());
  EXPECT_EQ(headless_record().errors, Strings{"cannot open screen file"});
  EXPECT_EQ(app.shell.paused, 0);
  EXPECT_EQ(headless_record().presents, 0);
  // Saving into a folder that does not exist reports the same message as a failed load.
  screen_save_to((folder / "missing_folder" / "x.scr").string().c_str());
  EXPECT_EQ(headless_record().errors, (Strings{"cannot open screen file", "cannot open screen file"}));
}

TEST(ScreenFile, F8WritesTheDisplayAndItLoadsBack) {
  clear_machine();
  const Bytes image = screen_image(SCREEN_FILE_SIZE);
  std::memcpy(machine.memory + 0x4000, image.data(), image.size());
  const auto folder = test_folder();
  // F8 writes tollvane.scr in the current directory, so the test moves there and restores the old
  // directory before checking the file.
  const auto old_directory = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  window_proc(ShellMessage::key_down, VK_CODE_F8);
  std::filesystem::current_path(old_directory);
  const Bytes written = read_file(folder / "tollvane.scr");
  EXPECT_EQ(written, image);

  std::memset(machine.memory + 0x4000, 0, 6912);
  screen_load((folder / "tollvane.scr").string().c_str());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), machine.memory + 0x4000));
}

// Which loader a name reaches, seen through what it does with the file's contents: a TZX image
// played as a TAP claims a 0x585A-byte block.
TEST(OpenFile, DispatchByLastFourBytes) {
  const auto folder = test_folder();
  Bytes tzx = tzx_header();
  append(tzx, {0x20, 0x00, 0x00});  // stop the tape
  struct Case {
    std::string name;
    Strings errors;
  };
  // Only an all-lower or all-upper extension is matched; mixed case and a name without a dot end
  // as unsupported. The same TZX bytes are used every time: as a TAP they are corrupt, and as a
  // screen they are loaded short and then paused.
  const Case cases[] = {
      {"tape.tap", {"tape file corrupt"}},
      {"tape.TAP", {"tape file corrupt"}},
      {"tape.tzx", {}},
      {"tape.TZX", {}},
      {"tape.Tap", {"unsupported file type"}},
      {"tape.tAP", {"unsupported file type"}},
      {"tape.Tzx", {"unsupported file type"}},
      {"tapes", {"unsupported file type"}},
      {"a.z80", {}},  // a version-2 file with no pages: a reset and PC 0
      {"A.Z80", {}},
      {"tape.scr", {}},
      {"tape.SCR", {}},
  };
  for (const Case& c : cases) {
    clear_machine();
    const std::string path = write_file(folder / c.name, tzx);
    open_file(path.c_str());
    finish_tape_load();
    EXPECT_EQ(headless_record().errors, c.errors) << c.name;
    ASSERT_GE(headless_record().titles.size(), 2u) << c.name;
    EXPECT_EQ(headless_record().titles.front(), "tollvane (Loading)") << c.name;
    // The case's own name decides whether a screen load, and so a pause, is expected.
    const bool screen = c.name.ends_with("scr") || c.name.ends_with("SCR");
    EXPECT_EQ(headless_record().titles.back(), screen ? "tollvane (Paused)" : "tollvane") << c.name;
    EXPECT_EQ(app.shell.paused, screen ? 1 : 0) << c.name;
  }
  // The names themselves, not the files: at most four bytes is no name with an extension.
  for (const char* name : {".z80", "z80", ".tap", ""}) {
    clear_machine();
    open_file(name);
    EXPECT_EQ(headless_record().errors, Strings{"unknown file type"}) << name;
    EXPECT_EQ(headless_record().titles, (Strings{"tollvane (Loading)", "tollvane"})) << name;
  }
}

TEST(OpenFile, SnapshotNameReachesTheSnapshotLoader) {
  clear_machine();
  const auto folder = test_folder();
  open_file((folder / "absent.z80").string().c_str());
  EXPECT_EQ(headless_record().errors, Strings{"cannot open snapshot file"});

  clear_machine();
  // In a 30-byte header, bytes 6 and 7 hold PC, low byte first, so the loader should set PC to
  // 0x1234. A non-zero PC makes this a version-1 Z80 file, followed here by 48K of uncompressed
  // memory.
  Bytes file(30, 0);
  file[6] = 0x34;
  file[7] = 0x12;
  append(file, Bytes(49152, 0x5C));
  write_file(folder / "a.z80", file);
  open_file((folder / "a.z80").string().c_str());
  EXPECT_EQ(machine.cpu.pc, 0x1234);
  // 0xFFFF is the last byte of the 49152 appended bytes, so the whole block was read into RAM.
  EXPECT_EQ(machine.memory[0xFFFF], 0x5C);
}

TEST(OpenFile, PausedStaysPaused) {
  clear_machine();
  const auto folder = test_folder();
  // The test sets the pause before loading to show that opening a file keeps it. Byte 6 alone
  // gives PC 0x0034, which is still non-zero and so still a version-1 file.
  app.shell.paused = 1;
  Bytes file(30, 0);
  file[6] = 0x34;
  append(file, Bytes(49152, 0));
  write_file(folder / "p.z80", file);
  open_file((folder / "p.z80").string().c_str());
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().titles, (Strings{"tollvane (Loading)", "tollvane (Paused)"}));
}

}  // namespace
