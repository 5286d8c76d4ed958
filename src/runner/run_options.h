// The headless runner's command line: what to open, how many frames to run, the keys to press,
// when to stop and what to write afterwards.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/model.h"

// A keyboard event of the run: at frame `at` (0 is the first frame after the file is open),
// hold `keys` for `hold` frames, or type `text`.
struct RunKeyEvent {
  uint32_t at = 0;
  bool is_text = false;
  std::string keys;  // '+'-joined key names, for a press
  uint16_t hold = 3;
  std::string text;  // UTF-8, for typing
};

struct RunPoke {
  uint16_t address;
  uint8_t value;
};

struct RunMemoryRange {
  uint16_t address;
  uint32_t length;   // 1 to 65536 - address
  std::string path;  // where --dump writes; empty for --peek
};

struct RunOptions {
  std::optional<std::string> rom;
  Model model = Model::Spectrum48;
  std::optional<std::string> rom128;
  uint32_t frames = 0;
  bool frames_given = false;
  std::optional<std::string> save_scr;
  std::optional<std::string> screenshot;
  uint32_t scale = 1;
  std::optional<std::string> wav;
  bool fast = false;
  bool real_load = false;  // tapes play their signal to the ROM's loader too
  std::optional<std::string> save_z80;
  std::optional<std::string> save_sna;
  std::optional<std::string> file;

  std::vector<RunKeyEvent> keys;  // in the order given
  bool print_text = false;
  bool until_text_given = false;
  std::string until_text;  // stop when the screen shows it
  std::vector<std::string> expect_text;  // all must be on the screen after the run
  bool until_pc_given = false;
  uint16_t until_pc = 0;
  std::vector<RunPoke> pokes;
  std::vector<RunMemoryRange> peeks;
  std::vector<RunMemoryRange> dumps;
  std::optional<std::string> json;  // "-" for standard output
  std::optional<std::string> gif;
  uint32_t gif_every = 2;
  bool help = false;
};

// Frames a run with a stop condition gets when --frames is not given: a minute of machine time.
inline constexpr uint32_t DEFAULT_UNTIL_FRAMES = 3000;

// Reads the arguments after the program name. On a bad argument returns false with a message.
bool run_options_parse(int argc, char** argv, RunOptions& options, std::string& error);

// The usage text that --help prints, made from the table of options.
std::string run_usage_text();
