// tollvane-soak: an hour of emulated time (180000 frames) through the program's own paths, with
// a seeded random stream of key presses, function keys, and good and broken tape, snapshot and
// screen files opened as if dropped on the window. It samples the resident memory as it goes
// and fails when memory grows or when any load ends in a message that does not belong to it.
//
// Usage: tollvane-soak [--frames N] [--seed S] [--rom FILE] [--every N] [--memory-report-only]
// (--memory-report-only: print the memory figures but do not judge them, for sanitizer builds,
// whose quarantine of freed blocks grows the process on its own.)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "shell/files.h"
#include "platform/headless/headless.h"
#include "loader_messages.h"
#include "shell/host.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/machine.h"
#include "media/media.h"
#include "shell/audio_queue.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
  uint64_t frames = 180000;
  uint32_t seed = 1;
  std::string rom;
  uint64_t every = 1000;  // frames between memory samples
  bool judge_memory = true;
};

bool parse_number(const char* text, uint64_t& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && end != text;
}

// Resident set size in bytes, from /proc/self/statm (second field, in pages).
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void put_u16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A block as the ROM saves it: flag, payload, XOR checksum.
Bytes rom_block(uint8_t flag, const Bytes& payload) {
  Bytes out{flag};
  out.insert(out.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (uint8_t b : out) sum ^= b;
  out.push_back(sum);
  return out;
}

// 10 PRINT "SOAK": 20 GO TO 10, saved with auto-start at line 10.
std::vector<Bytes> basic_program_blocks() {
  Bytes program;
  const Bytes line10{0xF5, '"', 'S', 'O', 'A', 'K', '"', 0x0D};
  const Bytes line20{0xEC, '1', '0', 0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x0D};
  for (auto [number, body] : {std::pair{10, line10}, std::pair{20, line20}}) {
    program.push_back(0);
    program.push_back(static_cast<uint8_t>(number));
    put_u16(program, static_cast<uint32_t>(body.size()));
    program.insert(program.end(), body.begin(), body.end());
  }
  Bytes header{0};  // a program
  for (char c : std::string("soak      ")) header.push_back(static_cast<uint8_t>(c));
  put_u16(header, static_cast<uint32_t>(program.size()));
  put_u16(header, 10);  // auto-start line
  put_u16(header, static_cast<uint32_t>(program.size()));
  return {rom_block(0x00, header), rom_block(0xFF, program)};
}

Bytes good_tap() {
  Bytes out;
  for (const Bytes& block : basic_program_blocks()) {
    put_u16(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

Bytes good_tzx() {
  Bytes out{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  for (const Bytes& block : basic_program_blocks()) {
    out.push_back(0x10);
    put_u16(out, 1000);
    put_u16(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

Bytes read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A broken copy of a good file: cut short, bytes overwritten, or noise appended.
Bytes broken(const Bytes& good, std::mt19937& random) {
  Bytes out = good;
  switch (random() % 4) {
    case 0:
      out.resize(good.empty() ? 0 : random() % good.size());
      break;
    case 1:
      for (int i = 0, n = 1 + static_cast<int>(random() % 16); i < n && !out.empty(); ++i)
        out[random() % out.size()] = static_cast<uint8_t>(random());
      break;
    case 2:
      for (int i = 0, n = static_cast<int>(random() % 300); i < n; ++i) out.push_back(static_cast<uint8_t>(random()));
      break;
    default:
      out.assign(random() % 2000, 0);
      for (uint8_t& b : out) b = static_cast<uint8_t>(random());
      break;
  }
  return out;
}

struct Media {
  Bytes tap, tzx, z80, scr;
};


// Keys the user may press on the emulated keyboard.
constexpr uint32_t TYPING_KEYS[] = {'A', 'B', 'E', 'J', 'K', 'L', 'M', 'N', 'P', 'Q', 'R', 'S', 'Z',
                                    '0', '1', '5', '9', VK_CODE_RETURN, VK_CODE_SPACE, VK_CODE_BACK,
                                    VK_CODE_SHIFT, VK_CODE_CONTROL, VK_CODE_LEFT, VK_CODE_UP,
                                    VK_CODE_COMMA, VK_CODE_PERIOD};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t value = 0;
    if (arg == "--memory-report-only") {
      options.judge_memory = false;
      continue;
    }
    if (arg == "--frames" && i + 1 < argc && parse_number(argv[i + 1], value)) {
      options.frames = value;
    } else if (arg == "--seed" && i + 1 < argc && parse_number(argv[i + 1], value)) {
      options.seed = static_cast<uint32_t>(value);
    } else if (arg == "--every" && i + 1 < argc && parse_number(argv[i + 1], value) && value > 0) {
      options.every = value;
    } else if (arg == "--rom" && i + 1 < argc) {
      options.rom = argv[i + 1];
    } else {
      std::fputs("usage: tollvane-soak [--frames N] [--seed S] [--rom FILE] [--every N] [--memory-report-only]\n",
                 stderr);
      return 2;
    }
    ++i;
  }

  std::string error;
  if (!rom_load(options.rom.empty() ? nullptr : options.rom.c_str(), machine.rom, error)) {
    std::fprintf(stderr, "tollvane-soak: %s\n", error.c_str());
    return 2;
  }
  // A working folder of its own: the quick-saves and the generated files go there.
  std::string folder = (std::filesystem::temp_directory_path() / "tollvane-soak-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("tollvane-soak: mkdtemp");
    return 2;
  }
  std::filesystem::current_path(folder);
  std::filesystem::create_directory("folder.tap");
  std::filesystem::create_directory("folder.z80");

  headless_record().print_errors = false;
  headless_audio_set_recording(false);
  headless_audio_set_auto_return(true);
  machine_reset(machine);
  audio_open();
  set_paused(0);

  std::mt19937 random(options.seed);
  uint32_t now = 0;
  auto tick = [&] {
    now += FRAME_MS;
    headless_record().ticks = now;
    frame_timer(now);
  };
  // Let the ROM come up, then take the good files from the machine itself where it can make them.
  for (int i = 0; i < 100; ++i) tick();
  Media good{good_tap(), good_tzx(), {}, {}};
  window_proc(ShellMessage::key_down, VK_CODE_F6);
  window_proc(ShellMessage::key_down, VK_CODE_F8);
  good.z80 = read_all(SNAPSHOT_QUICK_SAVE_FILE);
  good.scr = read_all(SCREEN_QUICK_SAVE_FILE);
  if (good.z80.size() != 49182 || good.scr.size() != SCREEN_FILE_SIZE) {
    std::fprintf(stderr, "tollvane-soak: quick-saves of %zu and %zu bytes\n", good.z80.size(), good.scr.size());
    return 1;
  }
  write_all("good.tap", good.tap);
  write_all("good.tzx", good.tzx);
  write_all("good.z80", good.z80);
  write_all("good.scr", good.scr);

  std::map<std::string, uint64_t> events;
  std::map<std::string, uint64_t> messages;
  int unknown_messages = 0;
  int audio_faults = 0;
  // Memory is judged after a warm-up of a quarter of the run (allocator pools, the sanitizer's
  // quarantine of freed blocks): from then on it must stay flat.
  long rss_first = 0, rss_min = 0, rss_max = 0, rss_warm = 0, rss_warm_max = 0;
  uint64_t frames = 0, ticks = 0, paused_ticks = 0, last_tenth = 0;
  uint32_t held_key = 0;
  uint64_t release_at = 0;

  auto open = [&](const std::string& name, const char* what) {
    ++events[what];
    open_file(name.c_str());
  };

  while (frames < options.frames) {
    const bool was_paused = app.shell.paused != 0;
    tick();
    ++ticks;
    if (!was_paused) ++frames;
    // Stay paused a little while at most, as a user would.
    if (was_paused && ++paused_ticks > 25) {
      window_proc(ShellMessage::key_down, VK_CODE_ESCAPE);
      paused_ticks = 0;
    }
    if (held_key && ticks >= release_at) {
      window_proc(ShellMessage::key_up, held_key);
      held_key = 0;
    }
    if (!held_key && random() % 8 == 0) {
      held_key = TYPING_KEYS[random() % std::size(TYPING_KEYS)];
      release_at = ticks + 1 + random() % 6;
      window_proc(ShellMessage::key_down, held_key);
      ++events["key"];
    }

    // About one file or function key every 400 frames.
    switch (random() % 6400) {
      case 0: open("good.tap", "good tap"); break;
      case 1: open("good.tzx", "good tzx"); break;
      case 2: open("good.z80", "good z80"); break;
      case 3: open("good.scr", "good scr"); break;
      case 4: write_all("bad.tap", broken(good.tap, random)); open("bad.tap", "broken tap"); break;
      case 5: write_all("bad.tzx", broken(good.tzx, random)); open("bad.tzx", "broken tzx"); break;
      case 6: write_all("bad.z80", broken(good.z80, random)); open("bad.z80", "broken z80"); break;
      case 7: write_all("bad.scr", broken(good.scr, random)); open("bad.scr", "broken scr"); break;
      case 8: open(random() % 2 ? "folder.tap" : "folder.z80", "folder"); break;
      case 9: open(random() % 2 ? "missing.tzx" : "notes.txt", "missing or unsupported"); break;
      case 10: ++events["F6 quick-save"]; window_proc(ShellMessage::key_down, VK_CODE_F6); break;
      case 11: ++events["F7 quick-load"]; window_proc(ShellMessage::key_down, VK_CODE_F7); break;
      case 12: ++events["F8 save screen"]; window_proc(ShellMessage::key_down, VK_CODE_F8); break;
      case 13: ++events["F5 reset"]; window_proc(ShellMessage::key_down, VK_CODE_F5); break;
      case 14: ++events["F1 help"]; window_proc(ShellMessage::key_down, VK_CODE_F1); break;
      case 15: ++events["Esc"]; window_proc(ShellMessage::key_down, VK_CODE_ESCAPE); break;
      default: break;
    }

    // The headless host keeps every title and message it is given; count and forget them.
    HeadlessRecord& record = headless_record();
    for (const std::string& text : record.errors) {
      ++messages[text];
      if (!loader_message_known(text)) ++unknown_messages;
    }
    record.errors.clear();
    record.titles.clear();
    app.shell.running = 1;  // (no F10 is pressed, but a close message would clear it)

    if (ticks % options.every == 0) {
      // The headless wave device logs every call; check the log for calls a real device would
      // refuse, then start it afresh so that the log does not count as the program's memory.
      audio_close();
      for (const std::string& fault : headless_audio_faults()) {
        if (audio_faults++ < 10) std::printf("audio fault: %s\n", fault.c_str());
      }
      headless_audio_reset();
      headless_audio_set_recording(false);
      headless_audio_set_auto_return(true);
      audio_open();
      const long rss = resident_bytes();
      if (rss_first == 0) rss_first = rss_min = rss_max = rss;
      rss_min = std::min(rss_min, rss);
      rss_max = std::max(rss_max, rss);
      if (frames * 10 / options.frames != last_tenth) {
        last_tenth = frames * 10 / options.frames;
        std::printf("  %3llu%% of the frames: %ld KB resident\n", static_cast<unsigned long long>(last_tenth * 10), rss / 1024);
        std::fflush(stdout);
      }
      if (frames >= options.frames / 4) {
        if (rss_warm == 0) rss_warm = rss_warm_max = rss;
        rss_warm_max = std::max(rss_warm_max, rss);
      }
    }
  }
  audio_close();

  std::printf("tollvane-soak: %llu frames (%.1f minutes of emulated time) in %llu ticks, seed %u\n",
              static_cast<unsigned long long>(frames), frames / 3000.0,
              static_cast<unsigned long long>(ticks), options.seed);
  for (const auto& [what, count] : events) std::printf("  %-24s %llu\n", what.c_str(), static_cast<unsigned long long>(count));
  std::printf("messages shown:\n");
  for (const auto& [text, count] : messages)
    std::printf("  %-40s %llu\n", text.c_str(), static_cast<unsigned long long>(count));
  std::printf("resident memory: first sample %ld KB, min %ld KB, max %ld KB (every %llu ticks)\n",
              rss_first / 1024, rss_min / 1024, rss_max / 1024, static_cast<unsigned long long>(options.every));
  std::printf("after the warm-up: %ld KB at a quarter of the run, at most %ld KB after it\n",
              rss_warm / 1024, rss_warm_max / 1024);

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);

  // Flat: after the warm-up, memory may move by page noise but must not keep growing.
  constexpr long ALLOWED_GROWTH = 4 * 1024 * 1024;
  bool ok = true;
  if (options.judge_memory && rss_warm_max - rss_warm > ALLOWED_GROWTH) {
    std::printf("FAIL: resident memory grew by %ld KB after the warm-up\n", (rss_warm_max - rss_warm) / 1024);
    ok = false;
  }
  if (audio_faults > 0) {
    std::printf("FAIL: %d calls that a real wave device would refuse\n", audio_faults);
    ok = false;
  }
  if (unknown_messages > 0) {
    std::printf("FAIL: %d messages that no loader shows\n", unknown_messages);
    ok = false;
  }
  std::printf("%s\n", ok ? "soak passed" : "soak failed");
  return ok ? 0 : 1;
}
