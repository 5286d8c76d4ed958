// Shared set-up for the host shell's tests: a clean machine, an empty headless message queue and
// a silent headless wave device, and a scratch folder to run in for the quick-save files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_loop.h"
#include "test_support.h"

inline void clear_host() {
  clear_machine();
  headless_loop_reset();
  headless_audio_reset();
}

// Runs the test inside a fresh empty folder, so that "tollvane.z80" and "tollvane.scr" land
// there; the previous working folder is restored afterwards.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    path_ = std::filesystem::temp_directory_path() /
            ("tollvane-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A screen file whose display memory is all one byte value.
inline std::vector<uint8_t> screen_file(uint8_t pixels, uint8_t attributes) {
  std::vector<uint8_t> bytes(6912, pixels);
  std::fill(bytes.begin() + 6144, bytes.end(), attributes);
  return bytes;
}
