// The headless runner's command line: one table of options (CLI11), each with the shape of its
// value, what it does and where its value goes; the help text is made from the same table.
#include "runner/run_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace {

// Upper bound for a --press HOLD; it is also the largest value that fits the uint16_t the hold is
// cast to in parse_press.
constexpr uint32_t MAX_SCALE = 8;
constexpr uint32_t MAX_HOLD = 65535;
constexpr uint32_t MAX_GIF_EVERY = 1000;
constexpr uint32_t RAM_START = 0x4000;
constexpr uint32_t ADDRESS_SPACE = 0x10000;
// Width given to the help formatter's column for option names and value shapes.
constexpr size_t HELP_COLUMN = 24;

// An argument an option cannot take; its text is the whole message.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A whole unsigned number, in decimal or with a 0x prefix in hexadecimal.
bool parse_number(std::string_view text, uint32_t& value) {
  // Hexadecimal is chosen only when something follows the prefix: "0x" alone stays base 10,
  // from_chars stops after the "0", and the check at the end rejects it.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars for an unsigned type takes no sign, leading '+' or whitespace, so "-1" and " 5"
  // fail. A value too large for uint32_t gives result_out_of_range and fails too.
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // Requiring ptr to reach the end rejects trailing text, so "12ab" in decimal is refused rather
  // than read as 12.
  return ec == std::errc() && ptr == end;
}

// Counts (frames, scale) are plain decimal.
bool parse_count(std::string_view text, uint32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The empty check is needed because from_chars on an empty range reports an error only through
  // ec. Counts accept no 0x prefix, so "0x10" fails here.
  return ec == std::errc() && ptr == end && !text.empty();
}

bool parse_address(std::string_view text, uint16_t& address) {
  uint32_t value = 0;
  // Any 16-bit value passes: 0xFFFF is accepted, 0x10000 (65536) is refused.
  if (!parse_number(text, value) || value >= ADDRESS_SPACE) return false;
  address = static_cast<uint16_t>(value);
  return true;
}

// "\n" stands for ENTER and "\\" for a backslash, so that a line break can be given in one
// argument of an ordinary shell; any other backslash is kept as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The pair is consumed together, so a doubled backslash followed by n gives a backslash and
    // the letter n, not ENTER. A lone trailing backslash, or one before any other character such
    // as t, is copied unchanged.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string in_quotes(std::string_view value) { return "\"" + std::string(value) + "\""; }

// Parses a decimal count and checks it against the inclusive range low..high; what is the caller's
// wording for the message, which also quotes the rejected text.
uint32_t count_in(std::string_view option, std::string_view value, uint32_t low, uint32_t high, const char* what) {
  uint32_t count = 0;
  if (!parse_count(value, count) || count < low || count > high)
    throw BadArgument(std::string(option) + ": " + what + ", got " + in_quotes(value));
  return count;
}

// Splits AT:KEYS[:HOLD] at the first two colons. For example, "100:ENTER+CAPS:5" gives at 100,
// keys "ENTER+CAPS", hold 5, and "100:A" gives hold 3. The key names themselves are not checked
// here.
RunKeyEvent parse_press(std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) throw BadArgument("--press needs AT:KEYS[:HOLD], got " + in_quotes(value));
  uint32_t at = 0;
  if (!parse_number(value.substr(0, colon), at)) throw BadArgument("--press: bad frame number in " + in_quotes(value));
  std::string_view keys = value.substr(colon + 1);
  uint32_t hold = 3;
  const size_t second = keys.find(':');
  if (second != std::string_view::npos) {
    // HOLD accepts decimal or hex like AT does; 0 is refused because a press must last at least
    // one frame.
    if (!parse_number(keys.substr(second + 1), hold) || hold == 0 || hold > MAX_HOLD)
      throw BadArgument("--press: HOLD must be 1 to 65535 frames in " + in_quotes(value));
    keys = keys.substr(0, second);
  }
  if (keys.empty()) throw BadArgument("--press: no keys in " + in_quotes(value));
  RunKeyEvent event;
  event.at = at;
  event.keys = std::string(keys);
  event.hold = static_cast<uint16_t>(hold);
  return event;
}

RunKeyEvent parse_type(std::string_view value) {
  const size_t colon = value.find(':');
  uint32_t at = 0;
  // Only the first colon splits, so TEXT may hold further colons; an empty TEXT after the colon is
  // accepted.
  if (colon == std::string_view::npos || !parse_number(value.substr(0, colon), at))
    throw BadArgument("--type needs AT:TEXT, got " + in_quotes(value));
  RunKeyEvent event;
  event.at = at;
  event.is_text = true;
  event.text = unescape(value.substr(colon + 1));
  return event;
}

RunPoke parse_poke(std::string_view value) {
  const size_t equals = value.find('=');
  RunPoke poke{};
  uint32_t byte = 0;
  // Checks run left to right and stop at the first failure, so poke.address is written only when
  // the address parses. For example, "0x5C08=13" gives address 0x5C08 and value 13; "0x4000=256"
  // fails on the value.
  if (equals == std::string_view::npos || !parse_address(value.substr(0, equals), poke.address) ||
      !parse_number(value.substr(equals + 1), byte) || byte > 0xFF)
    throw BadArgument("--poke needs ADDR=VALUE (an address up to 65535, a value up to 255), got " + in_quotes(value));
  // Checked separately so that an address that parses but lies below RAM gets its own message,
  // naming the address as typed.
  if (poke.address < RAM_START)
    throw BadArgument("--poke: " + std::string(value.substr(0, equals)) + " is in the ROM (RAM starts at 0x4000)");
  poke.value = static_cast<uint8_t>(byte);
  return poke;
}

// ADDR[:LEN] for --peek, or ADDR:LEN:OUT for --dump (OUT may hold colons, as a drive letter does).
RunMemoryRange parse_range(const char* option, std::string_view value, bool with_path) {
  const std::string shape = with_path ? "ADDR:LEN:OUT" : "ADDR[:LEN]";
  // Builds the exception without throwing it; each call site throws what it returns, so every
  // message names the option, its expected shape and the full argument.
  const auto refuse = [&](const std::string& how) {
    return BadArgument(std::string(option) + " needs " + shape + how + ", got " + in_quotes(value));
  };
  RunMemoryRange range{};
  const size_t colon = value.find(':');
  const std::string_view address = value.substr(0, colon);
  // With no colon the whole argument is the address and one byte is meant: "--peek 23606" reads
  // one byte at 23606.
  std::string_view length = "1";
  if (colon != std::string_view::npos) {
    length = value.substr(colon + 1);
    if (with_path) {
      const size_t second = length.find(':');
      // For --dump, "0x4000:6912:C:\x.scr" splits at the first colon after the length, giving
      // length "6912" and path "C:\x.scr". A missing or empty OUT is refused. For --peek, a third
      // field is left in the length and fails to parse.
      if (second == std::string_view::npos || second + 1 == length.size()) throw refuse("");
      range.path = std::string(length.substr(second + 1));
      length = length.substr(0, second);
    }
  } else if (with_path) {
    throw refuse("");
  }
  uint32_t count = 0;
  // The range must end within the address space: "--peek 0xFFFF:2" is refused since 65535 + 2 >
  // 65536, while "0xFFFF:1" is accepted.
  if (!parse_address(address, range.address) || !parse_number(length, count) || count == 0 ||
      range.address + count > ADDRESS_SPACE)
    throw refuse(" inside the 64 KB address space with LEN at least 1");
  range.length = count;
  return range;
}

// The help text: the usage line and what a run does, then each group of options with the
// value's shape and what it does, in the order the table gives them, then the notes.
class HelpFormatter : public CLI::Formatter {
 public:
  // The name and mode arguments are ignored. Positional options (here only FILE) are passed to
  // make_option as positional so that they are formatted without dashes.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string out = "usage: tollvane-run [options] [FILE]\n\n" + app->get_description() + "\n\n";
    for (const std::string& group : groups(app)) {
      out += group + ":\n";
      for (const CLI::Option* option : app->get_options([&](const CLI::Option* o) { return o->get_group() == group; }))
        out += make_option(option, !option->nonpositional());
    }
    return out + app->get_footer();
  }

 private:
  static std::vector<std::string> groups(const CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app->get_options()) {
      const std::string& group = option->get_group();
      // Groups keep the order in which their first option was added, and the empty group is
      // skipped. This keeps the help flag, which is put in group "", out of the listing.
      if (!group.empty() && std::find(names.begin(), names.end(), group) == names.end()) names.push_back(group);
    }
    return names;
  }
};

// The table. Each value is checked as it is read, so a bad one is named before anything runs.
void describe_options(CLI::App& app, RunOptions& o) {
  app.description(
      "A run goes in this order: reset the machine; open FILE (a tape plays up to the tape\n"
      "deck's first stop; later parts load inside the frames, when the program asks);\n"
      "apply the pokes; run the frames, pressing the scheduled keys and checking the stop\n"
      "conditions as they come; then write the outputs.");
  app.footer(
      "Numbers are decimal or 0x hex. The screen is read by matching each character cell\n"
      "against the machine's character set; a cell that matches nothing reads as '?'.\n"
      "\n"
      "Exit status: 0 done, 1 an error was shown, 2 bad arguments, 3 a condition was not met.\n");
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(HELP_COLUMN);
  app.formatter(formatter);
  // Without this, a second FILE or an unknown option would throw inside parse. With it, they are
  // collected in remaining() for leftover_error.
  app.allow_extras();  // named in our own words after the parse
  app.set_help_flag("-h,--help", "print this text")->group("");

  // Captured by reference by both helpers, so each assignment below sets the group for the options
  // declared after it; declaration order is also the order the help lists them.
  std::string group;
  // An option with a value; a repeated single option takes its last value.
  const auto value = [&](const char* name, const char* shape, const char* text,
                         std::function<void(const std::string&)> take) {
    CLI::Option* option = app.add_option_function<std::string>(name, std::move(take), text);
    // trigger_on_parse runs the callback on every occurrence as it is read, in command-line order.
    // With TakeAll, no occurrence is dropped, so --press and --poke append one entry each while
    // plain options are overwritten.
    option->option_text(shape)->group(group)->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  const auto flag = [&](const char* name, const char* text, bool& target) {
    app.add_flag(name, target, text)->group(group);
  };

  group = "Machine and run";
  value("--rom", "FILE",
        "the 16384-byte ROM image (default: built in, else 48.rom in\n"
        "this folder, else installed, the free opense.rom last)",
        [&o](const std::string& v) { o.rom = v; });
  // Only the exact strings are accepted, so "048" or "128k" is refused.
  value("--machine", "48|128", "the model: the 48K (default) or the 128K", [&o](const std::string& v) {
    if (v != "48" && v != "128") throw BadArgument("--machine: 48 or 128 is needed, got " + in_quotes(v));
    o.model = v == "128" ? Model::Spectrum128 : Model::Spectrum48;
  });
  value("--rom128", "FILE",
        "the 128K's ROMs: one 32768-byte image, or ROM 0 with ROM 1\n"
        "beside it as ...-1.rom (default: 128.rom, or 128-0.rom and\n"
        "128-1.rom, where 48.rom is looked for); without them the 128K\n"
        "starts in 48 BASIC with the 48K ROM",
        [&o](const std::string& v) { o.rom128 = v; });
  value("--frames", "N",
        "run at most N frames of 20 ms (default 0, or 3000 with an\n"
        "--until option)",
        [&o](const std::string& v) {
          // Zero is allowed. frames_given separates an explicit "--frames 0" from the default,
          // which run_options_parse may later raise to 3000.
          o.frames = count_in("--frames", v, 0, UINT32_MAX, "a number of frames is needed");
          o.frames_given = true;
        });
  flag("--fast", "run bare frames: no picture, no sound (not with --wav)", o.fast);
  flag("--real-load",
       "play every tape block's signal, the ROM's loader too (its border\n"
       "stripes included), instead of loading standard blocks at once",
       o.real_load);
  // A name without dashes makes this a positional argument that takes one value; a further bare
  // argument falls through to remaining().
  app.add_option_function<std::string>("FILE", [&o](const std::string& v) { o.file = v; },
                                       "a .tap, .tzx, .z80, .sna, .scr or .zip file to open after the\n"
                                       "reset; no frames run while a screen file keeps the machine\n"
                                       "paused")
      ->type_name("")
      ->group(group);

  group = "Keys (frame AT counts from 0, the first frame after FILE is open)";
  value("--press", "AT:KEYS[:HOLD]",
        "hold KEYS for HOLD frames (default 3); KEYS joins names with\n"
        "'+': A-Z 0-9 ENTER SPACE CAPS SYMBOL UP DOWN LEFT RIGHT DELETE",
        [&o](const std::string& v) { o.keys.push_back(parse_press(v)); });
  value("--type", "AT:TEXT",
        "type TEXT a character at a time; capitals add CAPS SHIFT, the\n"
        "symbols on the keys add SYMBOL SHIFT, \\n is ENTER; keywords\n"
        "are typed as the ROM reads them: with the Sinclair ROM one\n"
        "key each (P in K mode gives PRINT: 10P\"HI\"), with OpenSE\n"
        "BASIC spelt out (10 PRINT \"HI\")\n"
        "Keys given for the same time, or while others are still being\n"
        "typed, follow them in order.",
        [&o](const std::string& v) { o.keys.push_back(parse_type(v)); });

  group = "Stop conditions (exit status 3 when the frames run out first)";
  value("--until-text", "TEXT", "stop as soon as the screen shows TEXT", [&o](const std::string& v) {
    o.until_text = v;
    o.until_text_given = true;
  });
  value("--until-pc", "ADDR", "stop when the processor is about to execute ADDR", [&o](const std::string& v) {
    if (!parse_address(v, o.until_pc)) throw BadArgument("--until-pc: an address 0 to 65535 is needed, got " + in_quotes(v));
    o.until_pc_given = true;
  });

  group = "Checks and outputs after the run";
  value("--expect-text", "TEXT", "exit status 3 unless the screen shows TEXT (repeatable)",
        [&o](const std::string& v) { o.expect_text.push_back(v); });
  flag("--print-text", "print the screen's 24 rows as text", o.print_text);
  value("--poke", "ADDR=VALUE", "write a byte of RAM after FILE is open (repeatable)",
        [&o](const std::string& v) { o.pokes.push_back(parse_poke(v)); });
  value("--peek", "ADDR[:LEN]", "print LEN bytes (default 1) in hex (repeatable)",
        [&o](const std::string& v) { o.peeks.push_back(parse_range("--peek", v, false)); });
  value("--dump", "ADDR:LEN:OUT", "write LEN bytes of memory to the file OUT (repeatable)",
        [&o](const std::string& v) { o.dumps.push_back(parse_range("--dump", v, true)); });
  value("--json", "OUT",
        "a JSON report: frames, why the run stopped, registers,\n"
        "border, screen text, messages, exit status (- for stdout)",
        [&o](const std::string& v) { o.json = v; });
  value("--gif", "OUT.gif", "an animated GIF of the run, 320 x 240", [&o](const std::string& v) { o.gif = v; });
  value("--gif-every", "N", "one picture every N frames (default 2: 25 a second)", [&o](const std::string& v) {
    o.gif_every = count_in("--gif-every", v, 1, MAX_GIF_EVERY, "every 1 to 1000 frames");
  });
  value("--save-scr", "OUT", "the 6912 bytes of display memory", [&o](const std::string& v) { o.save_scr = v; });
  value("--screenshot", "OUT.png", "the 320 x 240 picture as a PNG file",
        [&o](const std::string& v) { o.screenshot = v; });
  value("--scale", "N", "enlarge the screenshot N times, 1 to 8 (default 1)",
        [&o](const std::string& v) { o.scale = count_in("--scale", v, 1, MAX_SCALE, "the scale is 1 to 8"); });
  value("--wav", "OUT.wav", "every sample of the run, 31200 Hz mono 16-bit PCM",
        [&o](const std::string& v) { o.wav = v; });
  value("--save-z80", "OUT", "a snapshot, as the quick-save writes it", [&o](const std::string& v) { o.save_z80 = v; });
  value("--save-sna", "OUT", "a .sna snapshot (the program counter pushed on the stack)",
        [&o](const std::string& v) { o.save_sna = v; });
}

// What the parse left over: a second file, or an option the table does not have.
std::string leftover_error(const std::vector<std::string>& extras, const RunOptions& options) {
  // An unknown option is reported before a second file, whatever their order; a lone "-" does not
  // count as an option.
  for (const std::string& extra : extras)
    if (extra.starts_with("-") && extra != "-") return "unknown option: " + extra;
  // Reached only with a non-empty remaining() holding no option, so the first extra is the second
  // file.
  return "only one FILE can be opened, got " + in_quotes(options.file.value_or("")) + " and " + in_quotes(extras.front());
}

}  // namespace

bool run_options_parse(int argc, char** argv, RunOptions& options, std::string& error) {
  error.clear();
  // A fresh app each call. Its callbacks write through a reference to options, which lives longer
  // than app.
  CLI::App app("", "tollvane-run");
  describe_options(app, options);
  try {
    app.parse(argc, argv);
  } catch (const BadArgument& bad) {
    error = bad.what();
    return false;
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    return true;
  } catch (const CLI::ArgumentMismatch& mismatch) {
    // CLI11 names the option before a colon: "--json: 1 required TEXT missing".
    const std::string what = mismatch.what();
    // If no colon is found, find returns npos and the whole message is kept.
    error = "unknown option or missing value: " + what.substr(0, what.find(':'));
    return false;
  } catch (const CLI::ParseError& other) {
    error = other.what();
    return false;
  }
  if (!app.remaining().empty()) {
    error = leftover_error(app.remaining(), options);
    return false;
  }
  if (options.fast && options.wav) {
    error = "--fast runs frames without sound, so it cannot make a --wav";
    return false;
  }
  // Applied after the parse so option order does not matter: "--until-text READY" alone gives 3000
  // frames, while "--until-pc 0x1234 --frames 50" keeps 50.
  if (!options.frames_given && (options.until_text_given || options.until_pc_given))
    options.frames = DEFAULT_UNTIL_FRAMES;
  return true;
}

std::string run_usage_text() {
  // describe_options needs a target to bind its callbacks to; nothing is parsed, so this one is
  // never written.
  RunOptions unused;
  CLI::App app("", "tollvane-run");
  describe_options(app, unused);
  // help() goes through the HelpFormatter installed by describe_options, so the text matches what
  // --help shows.
  return app.help();
}
