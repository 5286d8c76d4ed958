// Loading a 40 KB program from tape: the typed LOAD "", the ROM's loader reading a BASIC loader
// and then 40960 bytes of CODE, up to the deck's first stop. As a TAP file the ROM's loader takes
// each block at once (instant loading): the whole load, typing and BASIC included, should take
// under 20 ms of wall time. Played edge by edge inside ordinary frames at full speed, as a TAP
// with the signal asked for and as a TZX file of generalized data blocks (which only the signal
// carries), it should take under a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/files.h"
#include "shell/shell.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media/tape.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Between the BASIC area (a few bytes above 0x5CCB) and the machine stack below RAMTOP (0xFF57).
constexpr uint16_t CODE_START = 0x5E00;
constexpr uint32_t CODE_LENGTH = 40960;

void append_u16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A block as the ROM saves it, with the TAP length word in front.
void append_block(Bytes& tap, uint8_t flag, const Bytes& payload) {
  append_u16(tap, static_cast<uint32_t>(payload.size() + 2));
  tap.push_back(flag);
  uint8_t sum = flag;
  for (const uint8_t b : payload) {
    tap.push_back(b);
    sum ^= b;
  }
  tap.push_back(sum);
}

Bytes header(uint8_t type, const char* name, uint32_t length, uint32_t param1, uint32_t param2) {
  Bytes out{type};
  for (int i = 0; i < 10; ++i) out.push_back(static_cast<uint8_t>(*name ? *name++ : ' '));
  append_u16(out, length);
  append_u16(out, param1);
  append_u16(out, param2);
  return out;
}

// 10 LOAD ""CODE (auto-started), then 40 KB of CODE at 0x5E00 that looks like a program: bytes
// of every value, so that ones and zeros come about equally often.
Bytes program_tape(Bytes& code) {
  const Bytes loader{0x00, 0x0A, 0x05, 0x00, 0xEF, '"', '"', 0xAF, 0x0D};  // LOAD "" CODE
  code.resize(CODE_LENGTH);
  uint32_t seed = 12345;
  for (uint8_t& b : code) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  Bytes tap;
  append_block(tap, 0x00, header(0, "loader", static_cast<uint32_t>(loader.size()), 10, static_cast<uint32_t>(loader.size())));
  append_block(tap, 0xFF, loader);
  append_block(tap, 0x00, header(3, "code", CODE_LENGTH, CODE_START, 0x8000));
  append_block(tap, 0xFF, code);
  return tap;
}

// The same blocks as TZX generalized data: the pilot tone and the sync pair as pilot symbols,
// one bit a data symbol.
Bytes generalized_tzx(const Bytes& tap) {
  Bytes out{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  auto u32 = [](Bytes& b, uint32_t v) {
    append_u16(b, v);
    append_u16(b, v >> 16);
  };
  for (size_t i = 0; i + 2 <= tap.size();) {
    const size_t n = tap[i] | (tap[i + 1] << 8);
    const bool header = tap[i + 2] == 0;
    Bytes body;
    append_u16(body, 1000);
    u32(body, 2);
    body.insert(body.end(), {2, 2});
    u32(body, static_cast<uint32_t>(n * 8));
    body.insert(body.end(), {2, 2});
    // Pilot symbols: 0 is one pilot pulse, 1 the two sync pulses; runs: 0 repeated, 1 once.
    body.push_back(0);
    append_u16(body, 2168);
    append_u16(body, 0);
    body.push_back(0);
    append_u16(body, 667);
    append_u16(body, 735);
    body.push_back(0);
    append_u16(body, header ? 8063 : 3223);
    body.push_back(1);
    append_u16(body, 1);
    for (const uint32_t v : {855u, 1710u}) {
      body.push_back(0);
      append_u16(body, v);
      append_u16(body, v);
    }
    body.insert(body.end(), tap.begin() + static_cast<long>(i + 2), tap.begin() + static_cast<long>(i + 2 + n));
    out.push_back(0x19);
    u32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    i += 2 + n;
  }
  return out;
}

void BM_Load40KTape(benchmark::State& state) {
  std::string error;
  if (!rom_load(TOLLVANE_SHARED_DIR "/roms/48.rom", machine.rom, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool tzx = state.range(0) == 1;
  const bool real_load = state.range(1) == 1;
  Bytes code;
  const Bytes tap = program_tape(code);
  const Bytes image = tzx ? generalized_tzx(tap) : tap;
  const std::string path =
      (std::filesystem::temp_directory_path() / (tzx ? "tollvane_bench_40k.tzx" : "tollvane_bench_40k.tap")).string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
  }
  for (auto _ : state) {
    app_clear();
    machine.instant_load = !real_load;
    tape_load(path.c_str(), tzx);
    tape_run_until_stopped(machine);
    benchmark::DoNotOptimize(machine.memory[CODE_START]);
  }
  std::remove(path.c_str());
  // The load must really have happened for the time to mean anything.
  for (uint32_t i = 0; i < CODE_LENGTH; ++i) {
    if (machine.memory[CODE_START + i] != code[i]) {
      state.SkipWithError("the CODE block did not arrive in memory");
      return;
    }
  }
  state.counters["tape bytes"] = static_cast<double>(image.size());
  state.SetLabel(tzx ? "TZX generalized data" : real_load ? "TAP, signal played" : "TAP, instant");
}
BENCHMARK(BM_Load40KTape)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
