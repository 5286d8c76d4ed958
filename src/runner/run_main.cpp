// tollvane-run: the emulator without a window, for scripts, tests and continuous integration.
// It resets the machine, opens the file given (a tape plays up to the deck's first stop; later
// parts load inside the frames), applies the pokes, runs the frames as fast as the host allows
// with the keys scheduled for them until the frames run out or a stop condition is met, and then
// writes what was asked for.
#include <cstdio>
#include <string>
#include <vector>

#include "data/utf8.h"
#include "shell/files.h"
#include "runner/gif_writer.h"
#include "platform/headless/headless.h"
#include "runner/json_report.h"
#include "runner/png_writer.h"
#include "runner/run_keys.h"
#include "runner/run_options.h"
#include "runner/run_session.h"
#include "runner/wav_writer.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "shell/shell_state.h"
#include "media/media.h"
#include "media/tape.h"
#include "shell/audio_queue.h"
#include "video/renderer.h"
#include "video/screen_text.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_ERROR = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_UNMET = 3;
constexpr uint32_t PEEK_BYTES_PER_LINE = 16;

// Errors of the runner's own outputs, printed as the loaders' error boxes are.
std::vector<std::string> output_errors;

void output_error(const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  output_errors.push_back(text);
}

int usage_error(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "tollvane-run: %s\n", message.c_str());
  std::fputs("Try 'tollvane-run --help' for the options.\n", stderr);
  return EXIT_USAGE;
}

// The texts to look for must be characters the screen can show, or they would never be found.
bool check_texts(const RunOptions& options, std::string& error) {
  std::vector<std::pair<const char*, const std::string*>> texts;
  if (options.until_text_given) texts.emplace_back("--until-text", &options.until_text);
  for (const std::string& text : options.expect_text) texts.emplace_back("--expect-text", &text);
  for (const auto& [option, text] : texts) {
    std::string codes;
    size_t bad = 0;
    if (!screen_text_codes(*text, codes, &bad)) {
      // The whole character, however many bytes it takes.
      error = std::string(option) + ": the screen has no character \"" + text->substr(bad, utf8_span(*text, bad)) +
              "\" (at byte " + std::to_string(bad) + " of \"" + *text + "\")";
      return false;
    }
  }
  return true;
}

bool write_file(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

void apply_pokes(const std::vector<RunPoke>& pokes) {
  for (const RunPoke& poke : pokes) mem_write(machine, poke.address, poke.value);
}

void print_peeks(const std::vector<RunMemoryRange>& peeks) {
  for (const RunMemoryRange& peek : peeks) {
    for (uint32_t offset = 0; offset < peek.length; offset += PEEK_BYTES_PER_LINE) {
      const uint32_t address = peek.address + offset;
      std::printf("0x%04X:", address);
      for (uint32_t i = offset; i < peek.length && i < offset + PEEK_BYTES_PER_LINE; ++i)
        std::printf(" %02X", machine.memory[peek.address + i]);
      std::printf("\n");
    }
  }
}

void write_dumps(const std::vector<RunMemoryRange>& dumps) {
  for (const RunMemoryRange& dump : dumps)
    if (!write_file(dump.path.c_str(), machine.memory + dump.address, dump.length))
      output_error("cannot write " + dump.path);
}

std::vector<std::string> screen_rows() {
  ScreenText text;
  screen_text_read(machine.memory, text);
  std::vector<std::string> rows;
  for (int row = 0; row < TEXT_ROWS; ++row) rows.push_back(screen_text_row(text, row));
  return rows;
}

// The --expect-text checks; each text missing is named on stderr.
bool expected_texts_shown(const RunOptions& options) {
  ScreenText text;
  screen_text_read(machine.memory, text);
  bool all = true;
  for (const std::string& expected : options.expect_text) {
    std::string codes;
    screen_text_codes(expected, codes, nullptr);
    if (!screen_text_contains(text, codes)) {
      std::fprintf(stderr, "tollvane-run: the screen does not show \"%s\"\n", expected.c_str());
      all = false;
    }
  }
  return all;
}

// The model asked for; the 128K gets its own ROMs when they are found, and says once when it
// starts in 48 BASIC without them.
bool set_up_model(const RunOptions& options, std::string& error) {
  if (options.model != Model::Spectrum128) return true;
  static uint8_t rom0[ROM_SIZE];
  static uint8_t rom1[ROM_SIZE];
  // Without --rom128, none found is no error: the 128K then runs 48 BASIC.
  const bool found = rom128_load(options.rom128 ? options.rom128->c_str() : nullptr, rom0, rom1, error);
  if (!found && !error.empty()) return false;
  rom128_set(machine, found ? rom0 : nullptr, found ? rom1 : nullptr);
  machine_set_model(machine, Model::Spectrum128);
  if (!found) std::fprintf(stderr, "tollvane-run: 128K machine without a 128K ROM: starting in 48 BASIC\n");
  return true;
}

// The frames, with picture and sound unless --fast; the GIF, when asked for, goes along.
RunOutcome run_frames_of(const RunOptions& options, uint32_t frames, GifRecording* gif) {
  if (options.fast) return run_session(options, frames, gif);
  headless_audio_set_auto_return(true);  // the headless device plays instantly
  headless_audio_set_recording(options.wav.has_value());
  audio_open();
  const RunOutcome outcome = run_session(options, frames, gif);
  audio_close();
  return outcome;
}

void write_picture_outputs(const RunOptions& options) {
  std::string error;
  if (options.save_scr && !write_file(options.save_scr->c_str(), machine.memory + 0x4000, 6912))
    output_error("cannot write " + *options.save_scr);
  if (options.screenshot &&
      !png_write_indexed(options.screenshot->c_str(), machine.video.framebuffer, SCREEN_WIDTH, SCREEN_HEIGHT,
                         palette, static_cast<int>(options.scale), error))
    output_error(error);
  if (options.save_z80) snapshot_save_to(options.save_z80->c_str());  // a failure shows its error box
  if (options.save_sna) sna_save_to(options.save_sna->c_str());
  if (options.wav) {
    const std::vector<int16_t> samples = headless_audio_recording();
    if (!wav_write_mono16(options.wav->c_str(), samples.data(), samples.size(), SAMPLE_RATE, error)) output_error(error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  std::string error;
  if (!run_options_parse(argc, argv, options, error)) return usage_error(error);
  if (options.help) {
    std::fputs(run_usage_text().c_str(), stdout);
    return EXIT_DONE;
  }
  if (!run_keys_check(options.keys, error) || !check_texts(options, error)) return usage_error(error);
  if (!rom_load(options.rom ? options.rom->c_str() : nullptr, machine.rom, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return EXIT_ERROR;
  }
  if (!set_up_model(options, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return EXIT_ERROR;
  }
  if (!rom_is_standard(machine.rom)) {
    const std::string note = run_keys_keyword_note(options.keys, rom_name());
    if (!note.empty()) std::fprintf(stderr, "tollvane-run: %s\n", note.c_str());
  }
  GifRecording gif;
  if (options.gif && !gif_begin(gif, options.gif->c_str(), SCREEN_WIDTH, SCREEN_HEIGHT, palette, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return EXIT_ERROR;
  }

  machine_reset(machine);
  machine.instant_load = !options.real_load;
  if (options.file) open_file(options.file->c_str());
  // A tape's first play runs to the deck's first stop before any of the frames are counted;
  // later plays happen inside the frames, in emulated time like everything else.
  tape_run_until_stopped(machine);
  loading_report();
  apply_pokes(options.pokes);
  // As the frame timer does: while paused (after a screen file) no frame runs and the picture
  // stays as the loader drew it.
  const uint32_t frames = app.shell.paused ? 0 : options.frames;
  const RunOutcome outcome = run_frames_of(options, frames, options.gif ? &gif : nullptr);
  if (options.fast) {
    // Bare frames draw nothing: build the picture from the machine as it stands.
    fill_border_lines(machine, machine.border_colour);
    render_screen(machine);
  }

  loading_report();  // an error the deck met inside the frames
  bool met = true;
  if ((options.until_text_given || options.until_pc_given) && outcome.stop == RunStop::frames) {
    if (options.until_text_given)
      std::fprintf(stderr, "tollvane-run: the screen did not show \"%s\" in %u frames\n", options.until_text.c_str(),
                   outcome.frames);
    if (options.until_pc_given)
      std::fprintf(stderr, "tollvane-run: the processor did not reach 0x%04X in %u frames\n", options.until_pc,
                   outcome.frames);
    met = false;
  }
  if (!expected_texts_shown(options)) met = false;

  write_picture_outputs(options);
  write_dumps(options.dumps);
  if (options.gif && !gif_end(gif, error)) output_error(error);
  if (options.print_text)
    for (const std::string& row : screen_rows()) std::printf("%s\n", row.c_str());
  print_peeks(options.peeks);

  std::vector<std::string> messages = headless_record().errors;
  messages.insert(messages.end(), output_errors.begin(), output_errors.end());
  int status = !messages.empty() ? EXIT_ERROR : met ? EXIT_DONE : EXIT_UNMET;
  if (options.json) {
    RunReport report;
    report.frames = outcome.frames;
    report.stop = run_stop_name(outcome.stop);
    report.screen = screen_rows();
    report.messages = messages;
    report.exit_status = status;
    if (!json_report_write(options.json->c_str(), report, error)) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      status = EXIT_ERROR;
    }
  }
  std::fflush(stdout);
  return status;
}
