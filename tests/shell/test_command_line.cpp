// Splitting the command line in place, and the ROM's and the model's options taken out of the
// arguments.
#include "shell/shell.h"
#include "host_fixture.h"

namespace {

// split_command_line splits in place, so the line is copied into a writable buffer ending in a
// null byte. argv has room for COMMAND_LINE_MAX_ARGS pointers.
std::vector<std::string> split(const std::string& line) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  char* argv[COMMAND_LINE_MAX_ARGS] = {};
  int argc = split_command_line(buffer.data(), argv);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    // Every argument lies inside the line that was split.
    EXPECT_GE(argv[i], buffer.data());
    EXPECT_LT(argv[i], buffer.data() + buffer.size());
    args.emplace_back(argv[i]);
  }
  return args;
}

using Args = std::vector<std::string>;

TEST(CommandLine, Cases) {
  struct Case {
    std::string line;
    Args args;
  };
  // Quotes group text and are removed wherever they appear in a word. An empty pair makes an empty
  // argument, an unclosed quote runs to the end of the line, and only spaces separate arguments.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"tollvane.exe", {"tollvane.exe"}},
      {"\"C:\\Program Files\\tollvane\\tollvane.exe\" game.tap",
       {"C:\\Program Files\\tollvane\\tollvane.exe", "game.tap"}},
      {"tollvane.exe game.tap   ", {"tollvane.exe", "game.tap"}},
      {"  tollvane.exe    game.tap", {"tollvane.exe", "game.tap"}},
      {"p 1 2 3 4 5 6", {"p", "1", "2", "3", "4"}},  // seven arguments, five recorded
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\" x", {"p", "", "x"}},
      {"p \"my game.tap\"", {"p", "my game.tap"}},
      {"p my game.tap", {"p", "my", "game.tap"}},    // unquoted: only the first word is the file
      {"p a\tb", {"p", "a\tb"}},                     // a tab is an ordinary character
      {"p \"open to the end", {"p", "open to the end"}},
  };
  // The line itself is printed on failure to name the case.
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

TEST(CommandLine, RomOptionIsTakenOutOfTheArguments) {
  struct Case {
    Args argv;
    const char* rom;  // nullptr: none
    Args rest;
  };
  // --rom is removed together with the file after it, wherever the pair stands. With no file after
  // it, nothing is taken and --rom stays in the arguments.
  const Case cases[] = {
      {{"tollvane", "--rom", "my.rom", "game.tap"}, "my.rom", {"tollvane", "game.tap"}},
      {{"tollvane", "game.tap", "--rom", "my.rom"}, "my.rom", {"tollvane", "game.tap"}},
      {{"tollvane", "game.tap"}, nullptr, {"tollvane", "game.tap"}},
      {{"tollvane", "--rom"}, nullptr, {"tollvane", "--rom"}},  // no file after it: left for the shell
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    std::vector<char*> rest;
    // rest receives the remaining pointers followed by a null pointer, as an argv list is laid
    // out.
    const char* rom = take_rom_option(static_cast<int>(argv.size()), argv.data(), rest);
    // EXPECT_STREQ treats two null pointers as equal, so the cases without the option compare
    // nullptr with nullptr.
    EXPECT_STREQ(rom, c.rom) << c.argv.size();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), nullptr) << "the list ends with a null pointer";
    // The terminating null pointer is dropped before the comparison.
    EXPECT_EQ(Args(rest.begin(), rest.end() - 1), c.rest);
  }
}

TEST(CommandLine, MachineAndRomOptionsAreTakenOutOfTheArguments) {
  struct Case {
    Args argv;
    bool ok;
    Model model;
    const char* rom;     // nullptr: none
    const char* rom128;  // nullptr: none
    Args rest;
    std::string error;
    // Defaults to false, so only the --real-load case needs to set it.
    bool real_load = false;
  };
  const Model k48 = Model::Spectrum48;
  const Model k128 = Model::Spectrum128;
  // Options combine in any order. --machine accepts only the exact words 48 or 128 and otherwise
  // fails with an error naming the bad word, and a trailing --machine with no value also fails. A
  // lone --rom128 stays in the arguments with the 48K model. --real-load takes no value.
  const Case cases[] = {
      {{"tollvane", "game.tap"}, true, k48, nullptr, nullptr, {"tollvane", "game.tap"}, ""},
      {{"tollvane", "--machine", "128", "game.tap"}, true, k128, nullptr, nullptr, {"tollvane", "game.tap"}, ""},
      {{"tollvane", "game.tap", "--machine", "48"}, true, k48, nullptr, nullptr, {"tollvane", "game.tap"}, ""},
      {{"tollvane", "--rom128", "plus2.rom", "--machine", "128", "--rom", "my.rom", "g.z80"},
       true, k128, "my.rom", "plus2.rom", {"tollvane", "g.z80"}, ""},
      {{"tollvane", "--rom128"}, true, k48, nullptr, nullptr, {"tollvane", "--rom128"}, ""},
      {{"tollvane", "--real-load", "game.tap"}, true, k48, nullptr, nullptr, {"tollvane", "game.tap"}, "", true},
      {{"tollvane", "--machine", "64", "game.tap"}, false, k48, nullptr, nullptr, {}, "--machine takes 48 or 128, not \"64\""},
      {{"tollvane", "--machine", "128K"}, false, k48, nullptr, nullptr, {}, "--machine takes 48 or 128, not \"128K\""},
      {{"tollvane", "game.tap", "--machine"}, false, k48, nullptr, nullptr, {}, "--machine takes 48 or 128"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    std::vector<char*> rest;
    ShellOptions options;
    std::string error;
    // A short label for failure messages: the second argument and the last one, or the program
    // name alone.
    const std::string line = storage.size() > 1 ? storage[1] + " " + storage.back() : storage[0];
    ASSERT_EQ(take_shell_options(static_cast<int>(argv.size()), argv.data(), rest, options, error), c.ok) << line;
    EXPECT_EQ(error, c.error) << line;
    // After a failure only the error text is checked; the options and rest are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(options.model, c.model) << line;
    EXPECT_STREQ(options.rom, c.rom) << line;
    EXPECT_STREQ(options.rom128, c.rom128) << line;
    EXPECT_EQ(options.real_load, c.real_load) << line;
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), nullptr) << "the list ends with a null pointer";
    EXPECT_EQ(Args(rest.begin(), rest.end() - 1), c.rest) << line;
  }
}

}  // namespace
