// The runner's command line: numbers in decimal and hex, the shapes of the new options, and the
// arguments it refuses before anything runs.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "runner/run_options.h"

namespace {

// The options point into the command line, as they do into a program's own argv, so each parsed
// command line is kept for the rest of the test run.
bool parse(std::vector<std::string> args, RunOptions& options, std::string& error) {
  // A deque keeps each stored command line in place as later ones are added, so pointers taken
  // from earlier lines stay valid after their test has moved on.
  static std::deque<std::vector<std::string>> kept;
  std::vector<std::string>& line = kept.emplace_back(std::move(args));
  // The program name fills argv[0], so the parser meets the options from index 1, as in a real
  // argv.
  line.insert(line.begin(), "tollvane-run");
  std::vector<char*> argv;
  // Each pointer is valid only while its string is not changed again, which the kept copy never
  // is.
  for (std::string& arg : line) argv.push_back(arg.data());
  return run_options_parse(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(RunOptions, ReadsEveryShape) {
  RunOptions o;
  std::string error;
  // One command line covers every option shape, with numbers in both hex and decimal.
  ASSERT_TRUE(parse({"--press", "10:SYMBOL+P", "--press", "0x20:ENTER:7", "--type", "5:10 PRINT 1\\nRUN\\\\x",
                     "--poke", "0x5C00=0xFF", "--poke", "32768=7", "--peek", "0x4000", "--peek", "23606:2",
                     "--dump", "0x8000:16:C:\\out\\mem.bin", "--until-pc", "0x0D6B", "--gif", "a.gif",
                     "--gif-every", "3", "--json", "-", "--expect-text", "A", "--expect-text", "B", "game.tap"},
                    o, error))
      << error;
  ASSERT_EQ(o.keys.size(), 3u);
  EXPECT_EQ(o.keys[0].at, 10u);
  EXPECT_EQ(o.keys[0].keys, "SYMBOL+P");
  // "10:SYMBOL+P" has no third field, so the default hold of 3 applies; the next press gives 7
  // explicitly.
  EXPECT_EQ(o.keys[0].hold, 3);
  EXPECT_EQ(o.keys[1].at, 0x20u);
  EXPECT_EQ(o.keys[1].hold, 7);
  // The --type argument becomes the third key event, marked as text rather than key names.
  EXPECT_TRUE(o.keys[2].is_text);
  EXPECT_EQ(o.keys[2].text, "10 PRINT 1\nRUN\\x");  // \n is ENTER, \\ a backslash
  ASSERT_EQ(o.pokes.size(), 2u);
  EXPECT_EQ(o.pokes[0].address, 0x5C00);
  EXPECT_EQ(o.pokes[0].value, 0xFF);
  // The decimal 32768 is read as 0x8000.
  EXPECT_EQ(o.pokes[1].address, 0x8000);
  ASSERT_EQ(o.peeks.size(), 2u);
  // "0x4000" has no length, so the peek reads one byte.
  EXPECT_EQ(o.peeks[0].length, 1u);
  EXPECT_EQ(o.peeks[1].address, 23606);
  EXPECT_EQ(o.peeks[1].length, 2u);
  ASSERT_EQ(o.dumps.size(), 1u);
  EXPECT_EQ(o.dumps[0].length, 16u);
  // Only the first two colons split the dump argument, so a path containing a colon survives
  // whole.
  EXPECT_EQ(o.dumps[0].path, "C:\\out\\mem.bin");
  EXPECT_TRUE(o.until_pc_given);
  EXPECT_EQ(o.until_pc, 0x0D6B);
  EXPECT_EQ(o.frames, DEFAULT_UNTIL_FRAMES) << "a stop condition without --frames gets a limit";
  EXPECT_EQ(o.gif_every, 3u);
  EXPECT_EQ(o.expect_text, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(o.file, "game.tap");

  EXPECT_FALSE(o.real_load) << "standard blocks load at once unless asked";
  RunOptions real;
  ASSERT_TRUE(parse({"--real-load", "game.tap"}, real, error)) << error;
  EXPECT_TRUE(real.real_load);

  RunOptions limited;
  // A --frames given alongside a stop condition replaces DEFAULT_UNTIL_FRAMES.
  ASSERT_TRUE(parse({"--until-text", "OK", "--frames", "50"}, limited, error));
  EXPECT_EQ(limited.frames, 50u);
}

TEST(RunOptions, RefusesBadArgumentsWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message_part;
  };
  // 0x3FFF is the last ROM byte, 256 does not fit in a byte, and 0xFFFF:2 runs one byte past the
  // 64 KB.
  const Case cases[] = {
      {{"--poke", "0x3FFF=1"}, "in the ROM"},
      {{"--poke", "0x4000=256"}, "--poke needs"},
      {{"--poke", "0x10000=1"}, "--poke needs"},
      {{"--poke", "0x4000"}, "--poke needs"},
      {{"--peek", "0xFFFF:2"}, "inside the 64 KB"},
      {{"--peek", "0x4000:0"}, "LEN at least 1"},
      {{"--dump", "0x4000:10"}, "ADDR:LEN:OUT"},
      {{"--dump", "0x4000:10:"}, "ADDR:LEN:OUT"},
      {{"--press", "ENTER"}, "AT:KEYS"},
      {{"--press", "x:ENTER"}, "bad frame number"},
      {{"--press", "5:ENTER:0"}, "HOLD"},
      {{"--press", "5:"}, "no keys"},
      {{"--type", "hello"}, "AT:TEXT"},
      {{"--until-pc", "65536"}, "address"},
      {{"--until-pc", "0xZZ"}, "address"},
      {{"--gif-every", "0"}, "every 1 to 1000"},
      {{"--frames", "-1"}, "number of frames"},
      {{"--fast", "--wav", "a.wav"}, "--fast"},
      {{"a.tap", "b.tap"}, "only one FILE"},
      {{"--frobnicate", "1"}, "unknown option"},
      {{"--json"}, "missing value"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    std::string error;
    // args[0] names the failing case; for the two-file case that is "a.tap".
    EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
    // Only a part of the message is matched, so its wording may change around that part.
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.args[0] << ": " << error;
  }
}

}  // namespace
