// Helpers for the media tests: byte builders for tape and snapshot fixtures, and a scratch
// folder per test for the files they write.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "shell/shell_state.h"
#include "shell/shell.h"
#include "media/tape.h"

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
inline void append(Bytes& out, const Bytes& bytes) {
  // (resize and copy: GCC 12 misreads the bounds of a vector range insert here)
  const size_t at = out.size();
  out.resize(at + bytes.size());
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}
inline void append_u16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void append_u24(Bytes& out, uint32_t value) {
  append_u16(out, value);
  out.push_back(static_cast<uint8_t>(value >> 16));
}
inline void append_u32(Bytes& out, uint32_t value) {
  append_u16(out, value);
  append_u16(out, value >> 16);
}

// One TAP block: length word, then the bytes (flag byte first).
inline Bytes tap_block(const Bytes& bytes) {
  Bytes out;
  append_u16(out, static_cast<uint32_t>(bytes.size()));
  append(out, bytes);
  return out;
}

// The ten bytes that open a TZX file: "ZXTape!", 0x1A, major, minor.
inline Bytes tzx_header(uint8_t major = 1, uint8_t minor = 20) {
  Bytes out{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
  out.push_back(major);
  out.push_back(minor);
  return out;
}

// A TZX turbo-speed block (0x11): timings, the bits used in the last byte, the pause after it.
inline Bytes tzx_turbo_block(const TapeTimings& t, const Bytes& data, uint16_t pause_ms, uint8_t used_bits = 8) {
  Bytes out{0x11};
  for (uint16_t v : {t.pilot_length, t.sync1_length, t.sync2_length, t.zero_length, t.one_length, t.pilot_count})
    append_u16(out, v);
  out.push_back(used_bits);
  append_u16(out, pause_ms);
  append_u24(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
}

// A TZX file of these blocks.
inline Bytes tzx_file(const std::vector<Bytes>& blocks) {
  Bytes file = tzx_header();
  for (const Bytes& block : blocks) append(file, block);
  return file;
}

// A scratch folder of this test's own (tests may run in parallel processes).
inline std::filesystem::path test_folder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::path(TOLLVANE_BINARY_DIR) / "media_test_files" /
                                 (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// What the shell does after opening a file while a tape's deck plays: frames until the deck's
// first stop, then the title and any message the deck met.
inline void finish_tape_load() {
  if (!tape_playing(machine)) return;
  tape_run_until_stopped(machine);
  loading_finished();
}

inline std::string write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
