// The headless runner as a test tool, run as a CI script would run it: text off the screen, stop
// conditions, memory in and out, the JSON report and the animated GIF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "runner/run_keys.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media/media_test_files.h"
#include "test_support.h"

#ifdef TOLLVANE_HAVE_JSON
#include <nlohmann/json.hpp>
#endif
#ifdef TOLLVANE_HAVE_GIF
#include <gif_lib.h>
#endif

namespace {

struct RunnerResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the runner with the standard ROM; arguments are passed through the shell as written.
RunnerResult run(const std::string& arguments) {
  const auto folder = std::filesystem::path(TOLLVANE_BINARY_DIR) / "media_test_files" /
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(folder);
  const std::string out = (folder / "stdout").string();
  const std::string err = (folder / "stderr").string();
  const std::string command = std::string(TOLLVANE_BINARY_DIR) + "/tollvane-run --rom " + shared_path("roms/48.rom") +
                              " " + arguments + " >" + out + " 2>" + err;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  RunnerResult result;
  result.status = WEXITSTATUS(status);
  const Bytes out_bytes = read_file(out);
  const Bytes err_bytes = read_file(err);
  result.out.assign(out_bytes.begin(), out_bytes.end());
  result.err.assign(err_bytes.begin(), err_bytes.end());
  return result;
}

// What a command prints on its standard output.
std::string read_command(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

TEST(RunnerTool, PrintTextReadsTheScreenRowByRow) {
  REQUIRE_ROM();
  const RunnerResult r = run("--frames 150 --print-text");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected(24, "");
  expected[23] = "\xC2\xA9 1982 Sinclair Research Ltd";
  EXPECT_EQ(lines(r.out), expected);
}

TEST(RunnerTool, TextConditionsStopTheRunOrFailIt) {
  REQUIRE_ROM();
  // The copyright line comes up during the start-up, long before the 1000 frames are over.
  const std::string folder = test_folder().string();
  RunnerResult r = run("--frames 1000 --until-text 'Sinclair Research' --json " + folder + "/report.json");
  EXPECT_EQ(r.status, 0) << r.err;
#ifdef TOLLVANE_HAVE_JSON
  const Bytes report = read_file(folder + "/report.json");
  const auto json = nlohmann::json::parse(report.begin(), report.end());
  EXPECT_EQ(json["stop"], "text");
  EXPECT_GT(json["frames"].get<int>(), 10);
  EXPECT_LT(json["frames"].get<int>(), 200);
#endif
  r = run("--frames 30 --until-text 'Sinclair Research'");
  EXPECT_EQ(r.status, 3) << "not up yet after 30 frames";
  EXPECT_NE(r.err.find("did not show \"Sinclair Research\" in 30 frames"), std::string::npos) << r.err;

  r = run("--frames 150 --expect-text '1982 Sinclair' --expect-text 'Ltd'");
  EXPECT_EQ(r.status, 0) << r.err;
  r = run("--frames 150 --expect-text '1982 Sinclair' --expect-text 'Acorn'");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "tollvane-run: the screen does not show \"Acorn\"\n");
  // A text the screen could never show is a usage error, found before anything runs.
  r = run("--frames 150 --expect-text 'a`b'");
  EXPECT_EQ(r.status, 2);
}

TEST(RunnerTool, ATypedProgramRunsAndItsOutputIsFound) {
  REQUIRE_ROM();
  // Keywords as the machine takes them: P in K mode is PRINT, R is RUN. The ROM's start-up is
  // over by frame 100.
  const RunnerResult r = run("--type '100:10P\"SUM \";2+3\\nR\\n' --until-text 'SUM 5' --frames 2000 --print-text");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 24u) << r.out;
  EXPECT_EQ(rows[0], "SUM 5");
  // The report line comes once the program has ended.
  const RunnerResult ended = run("--type '100:10P\"SUM \";2+3\\nR\\n' --frames 400 --expect-text 'SUM 5' --print-text");
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(lines(ended.out).back(), "0 OK, 10:1");
}

TEST(RunnerTool, APressStartsAGameFromItsMenu) {
  REQUIRE_ROM();
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");
  const auto folder = test_folder();
  const std::string tape = shared_path("programs/sgt-helmet.tap");
  const auto screen_after = [&](const std::string& options) {
    const std::string out = (folder / "screen.scr").string();
    const RunnerResult r = run(tape + " --fast " + options + " --save-scr " + out);
    EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    return read_file(out);
  };
  // The menu (1 keyboard, 2 Kempston, 3 Sinclair) waits, still; 1 starts the game. (Its code runs
  // partly in the memory the ULA shares, so it is up a little later than frame 100.) The menu
  // looks at the keys only once every two to five frames, so a key is held for six: a shorter
  // press can fall between two looks and go unseen, as on the machine.
  const Bytes menu = screen_after("--frames 150");
  EXPECT_EQ(screen_after("--frames 300"), menu) << "the menu stands still";
  EXPECT_NE(screen_after("--frames 300 --press 150:1:6"), menu);
  EXPECT_EQ(screen_after("--frames 300 --press 150:SPACE:6"), menu) << "a key the menu does not take";
}

// A machine-code program in a snapshot, interrupts off: count HL up to 0x1000, then store it at
// 0x9000 and spin.
std::string counting_snapshot(const std::filesystem::path& folder) {
  clear_machine();
  const uint8_t code[] = {
      0x21, 0x00, 0x00,  // 8000 LD HL,0
      0x23,              // 8003 INC HL
      0x7C,              // 8004 LD A,H
      0xFE, 0x10,        // 8005 CP 0x10
      0x20, 0xFA,        // 8007 JR NZ,8003
      0x22, 0x00, 0x90,  // 8009 LD (0x9000),HL
      0x18, 0xFE,        // 800C JR 800C
  };
  std::copy(std::begin(code), std::end(code), machine.memory + 0x8000);
  machine.cpu.pc = 0x8000;
  machine.cpu.sp = 0xFF00;
  const std::string path = (folder / "count.z80").string();
  snapshot_save_to(path.c_str());
  return path;
}

TEST(RunnerTool, UntilPcStopsBeforeTheInstructionAtTheAddress) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  const std::string snapshot = counting_snapshot(folder);
  RunnerResult r = run(snapshot + " --frames 10 --until-pc 0x8009 --peek 0x9000:2 --json -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0x9000: 00 00\n"), std::string::npos) << "the store has not run: " << r.out;
#ifdef TOLLVANE_HAVE_JSON
  const auto json = nlohmann::json::parse(r.out.substr(r.out.find('{')));
  EXPECT_EQ(json["stop"], "pc");
  EXPECT_EQ(json["registers"]["pc"], 0x8009);
  EXPECT_EQ(json["registers"]["hl"], 0x1000);
  EXPECT_EQ(json["frames"], 1) << "4096 passes of 29 T-states end in the second frame";
#endif
  // Without the stop the program stores its count; an address never reached fails the run.
  r = run(snapshot + " --frames 10 --until-pc 0x9999 --peek 0x9000:2");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "0x9000: 00 10\n");
  EXPECT_NE(r.err.find("did not reach 0x9999 in 10 frames"), std::string::npos) << r.err;
}

TEST(RunnerTool, PokesPeeksAndDumps) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  const std::string snapshot = counting_snapshot(folder);
  // The poke lands after the snapshot is open and before the frames: CP 0x10 becomes CP 0x02.
  const RunnerResult r = run(snapshot + " --poke 0x8006=2 --poke 40000=0xAB --frames 2 --peek 0x9000:2 --peek 0x8000:20 " +
                    "--dump 0x8000:14:" + (folder / "code.bin").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "0x9000: 00 02",
                              "0x8000: 21 00 00 23 7C FE 02 20 FA 22 00 90 18 FE 00 00",
                              "0x8010: 00 00 00 00",
                          }));
  const Bytes code = read_file(folder / "code.bin");
  EXPECT_EQ(code, (Bytes{0x21, 0x00, 0x00, 0x23, 0x7C, 0xFE, 0x02, 0x20, 0xFA, 0x22, 0x00, 0x90, 0x18, 0xFE}));
  EXPECT_EQ(run(snapshot + " --poke 0x3FFF=1").status, 2) << "the ROM cannot be poked";
}

#ifdef TOLLVANE_HAVE_JSON
TEST(RunnerTool, JsonHoldsTheRegistersOfASnapshot) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  clear_machine();
  CpuState& cpu = machine.cpu;
  cpu.af = 0x1234;
  cpu.bc = 0x5678;
  cpu.de = 0x9ABC;
  cpu.hl = 0xDEF0;
  cpu.af_alt = 0x1122;
  cpu.bc_alt = 0x3344;
  cpu.de_alt = 0x5566;
  cpu.hl_alt = 0x7788;
  cpu.ix = 0x99AA;
  cpu.iy = 0xBBCC;
  cpu.sp = 0xFF00;
  cpu.pc = 0x8000;
  cpu.i = 0x3F;
  cpu.r = 0x85;
  cpu.iff = IFF1_BIT | IFF2_BIT | (2 << 1);
  machine.border_colour = 4;
  const std::string path = (folder / "known.z80").string();
  snapshot_save_to(path.c_str());
  const RunnerResult r = run(path + " --json -");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  const nlohmann::json expected_registers = {
      {"af", 0x1234}, {"bc", 0x5678}, {"de", 0x9ABC}, {"hl", 0xDEF0}, {"ix", 0x99AA},
      {"iy", 0xBBCC}, {"sp", 0xFF00}, {"pc", 0x8000}, {"af_alt", 0x1122}, {"bc_alt", 0x3344},
      {"de_alt", 0x5566}, {"hl_alt", 0x7788}, {"i", 0x3F}, {"r", 0x85},
  };
  EXPECT_EQ(json["registers"], expected_registers);
  EXPECT_EQ(json["interrupts"], (nlohmann::json{{"iff1", true}, {"iff2", true}, {"mode", 2}, {"halted", false}}));
  EXPECT_EQ(json["border"], 4);
  EXPECT_EQ(json["frames"], 0);
  EXPECT_EQ(json["stop"], "frames");
  EXPECT_EQ(json["screen"].size(), 24u);
  EXPECT_EQ(json["messages"], nlohmann::json::array());
  EXPECT_EQ(json["exit_status"], 0);

  // An error box is a message of the report and sets the status.
  const RunnerResult missing = run((folder / "absent.z80").string() + " --json -");
  EXPECT_EQ(missing.status, 1);
  const auto failed = nlohmann::json::parse(missing.out);
  EXPECT_EQ(failed["messages"], nlohmann::json::array({"cannot open snapshot file"}));
  EXPECT_EQ(failed["exit_status"], 1);
}
#endif

#ifdef TOLLVANE_HAVE_GIF
TEST(RunnerTool, GifHasAPictureEveryNFramesAtTheRightSpeed) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  struct Case {
    const char* options;
    std::vector<int> delays;  // hundredths of a second per picture
  };
  const Case cases[] = {
      {"--frames 10", {4, 4, 4, 4, 4}},
      {"--frames 10 --gif-every 3", {6, 6, 6, 2}},  // the last shows where the run ended
      {"--frames 7 --gif-every 1 --fast", {2, 2, 2, 2, 2, 2, 2}},
      {"--frames 0", {0}},
  };
  for (const Case& c : cases) {
    const std::string path = (folder / "run.gif").string();
    const RunnerResult r = run(std::string(c.options) + " --gif " + path);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << c.options;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << c.options;
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 240);
    ASSERT_NE(gif->SColorMap, nullptr);
    EXPECT_EQ(gif->SColorMap->ColorCount, 16);
    std::vector<int> delays;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock control{};
      EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
      delays.push_back(control.DelayTime);
    }
    EXPECT_EQ(delays, c.delays) << c.options;
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, 320) << "the first picture is whole";
    DGifCloseFile(gif, &error);
  }
}
#endif

TEST(RunnerTool, BadKeysAreRefusedBeforeAnythingRuns) {
  REQUIRE_ROM();
  const std::string folder = test_folder().string();
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--press 10:ENTERR", "\"ENTERR\" is not a key"},
      {"--press 10:A+B+C+D", "\"A+B+C+D\" is not a key"},
      {"--type '10:PRINT \xE2\x82\xAC'", "no key types \"\xE2\x82\xAC\" (at byte 6"},
  };
  for (const Case& c : cases) {
    const RunnerResult r = run(std::string(c.arguments) + " --frames 5 --screenshot " + folder + "/never.png");
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/never.png")) << c.arguments;
  }
}

TEST(RunnerTool, KeywordKeysUnderARomWithoutThemAreNamed) {
  // Which lines type a keyword with one key, as the Sinclair ROM takes them, and which do not.
  struct Case {
    const char* text;
    const char* note;  // the start of the line named, or nothing
  };
  const Case cases[] = {
      {"10P\"SUM \";2+3\nR\n", "\"10P\"SUM \";2+3\" types P for PRINT"},
      {"10 PRINT \"SUM \";2+3\nR\n", "\"R\" types R for RUN"},
      {"  20 b 4\n", "\"  20 b 4\" types B for BORDER"},
      {"10 PRINT \"HI\"\nRUN\n", nullptr},
      {"10 A=5\n20 B$=\"X\"\n30 C (2)=1\nLIST\n", nullptr},
      {"\n\n", nullptr},
  };
  for (const Case& c : cases) {
    RunKeyEvent event;
    event.is_text = true;
    event.text = c.text;
    const std::string note = run_keys_keyword_note({event}, "opense.rom");
    if (!c.note) {
      EXPECT_EQ(note, "") << c.text;
      continue;
    }
    EXPECT_EQ(note.find(std::string("--type: ") + c.note), 0u) << c.text << ": " << note;
    EXPECT_NE(note.find("the ROM in use (opense.rom) has no keyword keys"), std::string::npos) << note;
  }

  // The runner says it before the run, under the free ROM only.
  const std::string free_rom = "/usr/share/spectrum-roms/opense.rom";
  if (!std::filesystem::exists(free_rom)) {
    if (running_under_ci()) FAIL() << "missing under CI: " << free_rom;
    GTEST_SKIP() << "not installed: " << free_rom;
  }
  const std::string runner = std::string(TOLLVANE_BINARY_DIR) + "/tollvane-run";
  const std::string typed = " --type '0:10P\"SUM \";2+3\\nR\\n' --frames 1 2>&1";
  const std::string under_free = read_command(runner + " --rom " + free_rom + typed);
  EXPECT_NE(under_free.find("tollvane-run: --type: \"10P\"SUM \";2+3\" types P for PRINT"), std::string::npos)
      << under_free;
  REQUIRE_ROM();
  EXPECT_EQ(read_command(runner + " --rom " + shared_path("roms/48.rom") + typed), "");
}

}  // namespace
