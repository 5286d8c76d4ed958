// The runner with the 128K: its options and report, and a 128K program on a tape made the way
// 128K games are distributed, run as a user would run it: what it read from every bank on the
// screen, and its tune's pitch in the WAV, in 48 BASIC without a 128K ROM and through a
// stand-in ROM 0's menu; on the 48K the same tape shows that the banks are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/tape_128_fixtures.h"

#ifdef TOLLVANE_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the runner inside folder (where no 128K ROM lies) with the standard ROM.
RunResult run_in(const std::filesystem::path& folder, const std::string& arguments) {
  const std::string out = (folder / "stdout").string();
  const std::string err = (folder / "stderr").string();
  const std::string command = "cd \"" + folder.string() + "\" && " + std::string(TOLLVANE_BINARY_DIR) +
                              "/tollvane-run --rom " + shared_path("roms/48.rom") + " " + arguments + " >" + out +
                              " 2>" + err;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  RunResult result;
  result.status = WEXITSTATUS(status);
  const Bytes o = read_file(out);
  const Bytes e = read_file(err);
  result.out.assign(o.begin(), o.end());
  result.err.assign(e.begin(), e.end());
  return result;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

std::vector<std::string> first_rows(const std::string& printed, size_t count) {
  std::vector<std::string> rows = lines(printed);
  rows.resize(count);
  return rows;
}

const char NO_128_ROM_NOTE[] = "tollvane-run: 128K machine without a 128K ROM: starting in 48 BASIC\n";

TEST(Runner128, ModelOptionReportAndNote) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  RunResult r = run_in(folder, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--machine 48|128"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the 48K (default) or the 128K"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--rom128 FILE"), std::string::npos) << r.out;
  r = run_in(folder, "--machine 64");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--machine: 48 or 128 is needed, got \"64\""), std::string::npos) << r.err;
  r = run_in(folder, "--machine 128 --rom128 absent.rom --frames 1");
  EXPECT_EQ(r.status, 1) << "a named ROM that is not there is an error";
  EXPECT_NE(r.err.find("absent.rom"), std::string::npos) << r.err;

  // The note comes once, on the 128K without its ROMs only; 48 BASIC comes up as on the 48K.
  r = run_in(folder, "--machine 128 --frames 150 --print-text --json report.json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, NO_128_ROM_NOTE);
  EXPECT_EQ(lines(r.out).at(23), "\xC2\xA9 1982 Sinclair Research Ltd");
#ifdef TOLLVANE_HAVE_JSON
  Bytes report = read_file(folder / "report.json");
  EXPECT_EQ(nlohmann::json::parse(report.begin(), report.end())["model"], "128K");
#endif
  r = run_in(folder, "--frames 1 --json report.json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
#ifdef TOLLVANE_HAVE_JSON
  report = read_file(folder / "report.json");
  EXPECT_EQ(nlohmann::json::parse(report.begin(), report.end())["model"], "48K");
#endif
}

// The samples of a mono 16-bit WAV written by the runner (its header is 44 bytes).
std::vector<int16_t> wav_samples(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return samples;
}

// The pitch of each stretch of 0.2 s (every 0.05 s): whole periods between the first and the
// last upward crossing of the stretch's mean, over the time between them. 0 for silence.
std::vector<double> pitches(const std::vector<int16_t>& samples) {
  constexpr double RATE = 31200;
  constexpr size_t WINDOW = 6240;
  constexpr size_t STEP = 1560;
  std::vector<double> out;
  for (size_t start = 0; start + WINDOW <= samples.size(); start += STEP) {
    double mean = 0;
    for (size_t i = start; i < start + WINDOW; ++i) mean += samples[i];
    mean /= WINDOW;
    long first = -1, last = -1, periods = -1;
    for (size_t i = start + 1; i < start + WINDOW; ++i) {
      if (samples[i - 1] < mean && samples[i] >= mean) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
        ++periods;
      }
    }
    out.push_back(periods > 0 ? periods * RATE / static_cast<double>(last - first) : 0.0);
  }
  return out;
}

int count_near(const std::vector<double>& found, double hz) {
  int count = 0;
  for (const double f : found) count += std::fabs(f - hz) <= hz * 0.01;
  return count;
}

constexpr double NOTE_A = 1773450.0 / (16 * 252);  // 439.8 Hz
constexpr double NOTE_E = 1773450.0 / (16 * 168);  // 659.8 Hz

const std::vector<std::string> ALL_BANKS_OK{"BANK 1 OK", "BANK 3 OK", "BANK 4 OK", "BANK 6 OK", "BANK 7 OK"};

// The program's lines and both notes of its tune, from a run of 300 frames.
void expect_banks_and_tune(const std::filesystem::path& folder, const std::string& options) {
  const RunResult r = run_in(folder, "--machine 128 " + options + " banks.tap --frames 300 --print-text --wav tune.wav");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_rows(r.out, 5), ALL_BANKS_OK) << r.out;
  const std::vector<double> found = pitches(wav_samples(folder / "tune.wav"));
  ASSERT_GT(found.size(), 50u);
  EXPECT_GE(count_near(found, NOTE_A), 10) << "the A of the tune";
  EXPECT_GE(count_near(found, NOTE_E), 10) << "the E of the tune";
  // Every stretch is one of the notes, or takes in the change between them.
  EXPECT_GE(count_near(found, NOTE_A) + count_near(found, NOTE_E), static_cast<int>(found.size()) / 2);
}

TEST(Runner128, BanksAndTuneIn48BasicWithoutA128Rom) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  write_file(folder / "banks.tap", tape);
  expect_banks_and_tune(folder, "");
  EXPECT_EQ(read_file(folder / "stderr"), Bytes(NO_128_ROM_NOTE, NO_128_ROM_NOTE + sizeof NO_128_ROM_NOTE - 1));
}

TEST(Runner128, BanksAndTuneThroughAStandInMenu) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  write_file(folder / "banks.tap", tape);
  // ROM 1 is the 48K ROM, copied for the run only into this test's own folder.
  write_file(folder / "standin.rom", standin_rom0(MenuChoice::basic_48));
  write_file(folder / "standin-1.rom", read_file(shared_path("roms/48.rom")));
  // Without a file the machine waits at the menu, in ROM 0, with its border.
  const RunResult menu = run_in(folder, "--machine 128 --rom128 standin.rom --frames 100 --json report.json");
  EXPECT_EQ(menu.status, 0) << menu.err;
  EXPECT_EQ(menu.err, "");
#ifdef TOLLVANE_HAVE_JSON
  const Bytes report = read_file(folder / "report.json");
  const auto json = nlohmann::json::parse(report.begin(), report.end());
  EXPECT_EQ(json["border"], STANDIN_BORDER);
  EXPECT_LT(json["registers"]["pc"].get<int>(), 0x4000);
#endif
  expect_banks_and_tune(folder, "--rom128 standin.rom");
}

// The check can fail: on the 48K the OUTs to 0x7FFD page nothing, the program finds its marks
// rubbed out, and says so for every bank.
TEST(Runner128, TheSameTapeOnThe48KShowsTheBanksMissing) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  const Bytes tape = demo_128_tape(folder);
  REQUIRE_ZMAKEBAS(tape);
  write_file(folder / "banks.tap", tape);
  const RunResult r = run_in(folder, "banks.tap --frames 100 --print-text");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_rows(r.out, 5),
            (std::vector<std::string>{"BANK 1 BAD", "BANK 3 BAD", "BANK 4 BAD", "BANK 6 BAD", "BANK 7 BAD"}))
      << r.out;
}

}  // namespace
