// Emulated T-states per second of the processor: the ROM's start-up run, a long block copy and an
// index-register-heavy loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "shell/shell.h"
#include "cpu/cpu.h"
#include "cpu/cpu_state.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/scheduler.h"
#include "machine/machine.h"

namespace {

void report_rate(benchmark::State& state, double t_states_per_iteration) {
  state.counters["T-states/s"] =
      benchmark::Counter(t_states_per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Code at 0x8000 on a cleared machine of the model, interrupts off.
void load_program(std::initializer_list<uint8_t> code, Model model = Model::Spectrum48) {
  app_clear();
  machine_set_model(machine, model);
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  uint16_t address = 0x8000;
  for (uint8_t b : code) machine.memory[address++] = b;
  machine.cpu.pc = 0x8000;
  machine.cpu.sp = 0xF000;
}

// Runs whole frames of the program as the scheduler's line slices would.
void run_program_frames(benchmark::State& state, int frames) {
  for (auto _ : state) {
    for (int i = 0; i < frames; ++i) run_frames(machine, 1);
    benchmark::DoNotOptimize(machine.cpu.pc);
  }
  report_rate(state, static_cast<double>(frames) * model_timing(machine.model).frame_cycles);
}

// The model a benchmark's argument names: 48 or 128.
Model model_of(const benchmark::State& state) {
  return state.range(0) == 128 ? Model::Spectrum128 : Model::Spectrum48;
}

// Power-on and the first seconds of the ROM: the RAM fill and test, system variables, the
// copyright message, and then the editor waiting for a key.
void BM_RomBoot(benchmark::State& state) {
  std::string error;
  if (!rom_load(TOLLVANE_SHARED_DIR "/roms/48.rom", machine.rom, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    machine_reset(machine);
    run_frames(machine, static_cast<uint32_t>(frames));
    benchmark::DoNotOptimize(machine.cpu.pc);
  }
  report_rate(state, static_cast<double>(frames) * FRAME_CYCLES);
}
BENCHMARK(BM_RomBoot)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// LDIR over 16 KB again and again: the ED page's repeating block copy.
void BM_BlockCopy(benchmark::State& state) {
  load_program({
      0x21, 0x00, 0x80,  // LD HL,8000
      0x11, 0x00, 0xA0,  // LD DE,A000
      0x01, 0x00, 0x40,  // LD BC,4000
      0xED, 0xB0,        // LDIR
      0x18, 0xF3,        // JR to the start
  });
  run_program_frames(state, 50);
}
BENCHMARK(BM_BlockCopy)->Unit(benchmark::kMillisecond);

// Indexed loads, arithmetic, stores and bit operations through IX and IY in a DJNZ loop.
void BM_IndexLoop(benchmark::State& state) {
  load_program({
      0xDD, 0x21, 0x00, 0x90,        // LD IX,9000
      0xFD, 0x21, 0x00, 0xA0,        // LD IY,A000
      0x06, 0x00,                    // LD B,0
      0xDD, 0x7E, 0x00,              // loop: LD A,(IX+0)
      0xFD, 0x86, 0x01,              // ADD A,(IY+1)
      0xDD, 0x77, 0x02,              // LD (IX+2),A
      0xDD, 0x23,                    // INC IX
      0xFD, 0x2B,                    // DEC IY
      0xDD, 0xCB, 0x03, 0x46,        // BIT 0,(IX+3)
      0xFD, 0xCB, 0x04, 0xCE,        // SET 1,(IY+4)
      0xDD, 0x6F,                    // LD IXl,A
      0xFD, 0x35, 0x05,              // DEC (IY+5)
      0x10, 0xE4,                    // DJNZ loop
      0x18, 0xD8,                    // JR to the start
  }, model_of(state));
  run_program_frames(state, 50);
}
BENCHMARK(BM_IndexLoop)->ArgName("model")->Arg(48)->Arg(128)->Unit(benchmark::kMillisecond);

// Plain unprefixed code: a memory checksum with register arithmetic, jumps and calls.
void BM_PlainLoop(benchmark::State& state) {
  load_program({
      0x21, 0x00, 0x80,  // LD HL,8000
      0x01, 0x00, 0x10,  // LD BC,1000
      0xAF,              // XOR A
      0x86,              // loop: ADD A,(HL)
      0x23,              // INC HL
      0x0B,              // DEC BC
      0x57,              // LD D,A
      0x78,              // LD A,B
      0xB1,              // OR C
      0x7A,              // LD A,D
      0x20, 0xF7,        // JR NZ,loop
      0xCD, 0x15, 0x80,  // CALL sub
      0x18, 0xEB,        // JR to the start
      0xC9,              // sub: RET
  }, model_of(state));
  run_program_frames(state, 50);
}
BENCHMARK(BM_PlainLoop)->ArgName("model")->Arg(48)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
