// The 128K's ROMs from files: one 32 KB image, or ROM 0 with ROM 1 beside it, named by the user or
// found in the usual folders; any file of 16 KB stands in for a ROM here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/rom_files.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own for each test, removed afterwards.
class Rom128Files : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("tollvane-rom128-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file of size bytes, each byte its offset's 16 KB page plus fill, so ROM 0 and ROM 1 differ.
  std::string write(const std::string& name, size_t size, uint8_t fill) const {
    const std::string path = (folder_ / name).string();
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i / ROM_SIZE);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  std::string dir() const { return folder_.string() + "/"; }

  fs::path folder_;
  uint8_t rom0_[ROM_SIZE] = {};
  uint8_t rom1_[ROM_SIZE] = {};
};

bool all(const uint8_t (&rom)[ROM_SIZE], uint8_t value) {
  for (uint8_t b : rom) {
    if (b != value) return false;
  }
  return true;
}

TEST(Rom128SecondPath, RomOneIsNamedBesideRomZero) {
  const std::pair<std::string, std::string> cases[] = {
      {"x.rom", "x-1.rom"},
      {"x-0.rom", "x-1.rom"},
      {"/roms/128-0.rom", "/roms/128-1.rom"},
      {"/roms/plus2.rom", "/roms/plus2-1.rom"},
      {"/ro.ms/rom0", "/ro.ms/rom0-1"},  // a dot in the folder is not an extension
      {"C:\\roms\\128-0.ROM", "C:\\roms\\128-1.ROM"},
      {"/roms/-0.rom", "/roms/-0-1.rom"},  // "-0" is not the whole name
  };
  for (const auto& [rom0, rom1] : cases) EXPECT_EQ(rom128_second_path(rom0), rom1) << rom0;
}

TEST_F(Rom128Files, NamedFileOfEitherSize) {
  std::string error;
  // One 32 KB image: ROM 0 then ROM 1.
  const std::string whole = write("both.rom", 2 * ROM_SIZE, 0x40);
  ASSERT_TRUE(rom128_load(whole.c_str(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(all(rom0_, 0x40));
  EXPECT_TRUE(all(rom1_, 0x41));
  EXPECT_EQ(rom128_name(), "both.rom");

  // ROM 0 of 16 KB with ROM 1 beside it, named with or without "-0".
  write("plus2-0.rom", ROM_SIZE, 0x50);
  write("plus2-1.rom", ROM_SIZE, 0x60);
  ASSERT_TRUE(rom128_load((dir() + "plus2-0.rom").c_str(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(all(rom0_, 0x50));
  EXPECT_TRUE(all(rom1_, 0x60));
  write("grey.rom", ROM_SIZE, 0x70);
  write("grey-1.rom", ROM_SIZE, 0x80);
  ASSERT_TRUE(rom128_load((dir() + "grey.rom").c_str(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(all(rom0_, 0x70));
  EXPECT_TRUE(all(rom1_, 0x80));
  EXPECT_EQ(rom128_name(), "grey.rom");
}

TEST_F(Rom128Files, NamedFileRefusedLeavesTheRomsAsTheyWere) {
  write("lonely-0.rom", ROM_SIZE, 0x10);
  write("odd.rom", 20000, 0x10);
  write("pair-0.rom", ROM_SIZE, 0x10);
  write("pair-1.rom", 100, 0x10);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir() + "absent.rom", "cannot open the ROM image " + dir() + "absent.rom"},
      {dir() + "odd.rom", "the 128K ROM image " + dir() + "odd.rom is not 16384 or 32768 bytes long"},
      {dir() + "lonely-0.rom", "cannot open the ROM image " + dir() + "lonely-1.rom"},
      {dir() + "pair-0.rom", "the ROM image " + dir() + "pair-1.rom is not 16384 bytes long"},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(rom0_), std::end(rom0_), 0xEE);
    std::fill(std::begin(rom1_), std::end(rom1_), 0xEE);
    std::string error;
    EXPECT_FALSE(rom128_load(c.path.c_str(), rom0_, rom1_, error)) << c.path;
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(all(rom0_, 0xEE) && all(rom1_, 0xEE)) << c.path;
  }
}

TEST_F(Rom128Files, FolderSearchPrefersTheWholeImageThenThePair) {
  std::string error;
  EXPECT_FALSE(rom128_load_from_folder(dir(), rom0_, rom1_, error));
  EXPECT_TRUE(error.empty()) << "no ROM there is not an error: " << error;

  write("128-0.rom", ROM_SIZE, 0x20);
  write("128-1.rom", ROM_SIZE, 0x30);
  ASSERT_TRUE(rom128_load_from_folder(dir(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(all(rom0_, 0x20) && all(rom1_, 0x30));
  EXPECT_EQ(rom128_name(), "128-0.rom");

  write("128.rom", 2 * ROM_SIZE, 0x90);
  ASSERT_TRUE(rom128_load_from_folder(dir(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(all(rom0_, 0x90) && all(rom1_, 0x91));
  EXPECT_EQ(rom128_name(), "128.rom");

  // A broken 128.rom does not hide a good pair; a broken pair alone is reported.
  write("128.rom", 5, 0);
  ASSERT_TRUE(rom128_load_from_folder(dir(), rom0_, rom1_, error)) << error;
  EXPECT_TRUE(all(rom0_, 0x20) && all(rom1_, 0x30));
  fs::remove(folder_ / "128-1.rom");
  EXPECT_FALSE(rom128_load_from_folder(dir(), rom0_, rom1_, error));
  EXPECT_NE(error.find("128.rom is not 16384 or 32768 bytes long"), std::string::npos) << error;
}

// Without a path the current folder comes first, as for 48.rom.
TEST_F(Rom128Files, SearchWithoutAPathLooksInTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  std::string error;
  const bool found_elsewhere = rom128_load(nullptr, rom0_, rom1_, error);
  write("128-0.rom", ROM_SIZE, 0xA0);
  write("128-1.rom", ROM_SIZE, 0xB0);
  const bool found_here = rom128_load(nullptr, rom0_, rom1_, error);
  fs::current_path(before);
  if (!found_elsewhere) {
    EXPECT_TRUE(error.empty()) << error;
  }
  ASSERT_TRUE(found_here) << error;
  EXPECT_TRUE(all(rom0_, 0xA0) && all(rom1_, 0xB0));
}

}  // namespace
