// The headless runner's command line, read into RunOptions with a message for every argument it
// cannot take.
#include "runner/run_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t MAX_SCALE = 8;
constexpr uint32_t MAX_HOLD = 65535;
constexpr uint32_t MAX_GIF_EVERY = 1000;
constexpr uint32_t RAM_START = 0x4000;
constexpr uint32_t ADDRESS_SPACE = 0x10000;

// A whole unsigned number, in decimal or with a 0x prefix in hexadecimal.
bool parse_number(std::string_view text, uint32_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end;
}

// Counts (frames, scale) are plain decimal.
bool parse_count(const char* text, uint32_t& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && end != text;
}

bool parse_address(std::string_view text, uint16_t& address) {
  uint32_t value = 0;
  if (!parse_number(text, value) || value >= ADDRESS_SPACE) return false;
  address = static_cast<uint16_t>(value);
  return true;
}

// "\n" stands for ENTER and "\\" for a backslash, so that a line break can be given in one
// argument of an ordinary shell; any other backslash is kept as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool parse_press(std::string_view value, RunKeyEvent& event, std::string& error) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    error = "--press needs AT:KEYS[:HOLD], got \"" + std::string(value) + "\"";
    return false;
  }
  uint32_t at = 0;
  if (!parse_number(value.substr(0, colon), at)) {
    error = "--press: bad frame number in \"" + std::string(value) + "\"";
    return false;
  }
  std::string_view keys = value.substr(colon + 1);
  uint32_t hold = 3;
  const size_t second = keys.find(':');
  if (second != std::string_view::npos) {
    if (!parse_number(keys.substr(second + 1), hold) || hold == 0 || hold > MAX_HOLD) {
      error = "--press: HOLD must be 1 to 65535 frames in \"" + std::string(value) + "\"";
      return false;
    }
    keys = keys.substr(0, second);
  }
  if (keys.empty()) {
    error = "--press: no keys in \"" + std::string(value) + "\"";
    return false;
  }
  event.at = at;
  event.is_text = false;
  event.keys = std::string(keys);
  event.hold = static_cast<uint16_t>(hold);
  return true;
}

bool parse_type(std::string_view value, RunKeyEvent& event, std::string& error) {
  const size_t colon = value.find(':');
  uint32_t at = 0;
  if (colon == std::string_view::npos || !parse_number(value.substr(0, colon), at)) {
    error = "--type needs AT:TEXT, got \"" + std::string(value) + "\"";
    return false;
  }
  event.at = at;
  event.is_text = true;
  event.text = unescape(value.substr(colon + 1));
  return true;
}

bool parse_poke(std::string_view value, RunPoke& poke, std::string& error) {
  const size_t equals = value.find('=');
  uint32_t byte = 0;
  if (equals == std::string_view::npos || !parse_address(value.substr(0, equals), poke.address) ||
      !parse_number(value.substr(equals + 1), byte) || byte > 0xFF) {
    error = "--poke needs ADDR=VALUE (an address up to 65535, a value up to 255), got \"" + std::string(value) + "\"";
    return false;
  }
  if (poke.address < RAM_START) {
    error = "--poke: " + std::string(value.substr(0, equals)) + " is in the ROM (RAM starts at 0x4000)";
    return false;
  }
  poke.value = static_cast<uint8_t>(byte);
  return true;
}

// ADDR[:LEN] for --peek, or ADDR:LEN:OUT for --dump (OUT may hold colons, as a drive letter does).
bool parse_range(const char* option, std::string_view value, bool with_path, RunMemoryRange& range,
                 std::string& error) {
  const std::string shape = with_path ? "ADDR:LEN:OUT" : "ADDR[:LEN]";
  const size_t colon = value.find(':');
  std::string_view address = value.substr(0, colon);
  std::string_view length = "1";
  if (colon != std::string_view::npos) {
    length = value.substr(colon + 1);
    if (with_path) {
      const size_t second = length.find(':');
      if (second == std::string_view::npos || second + 1 == length.size()) {
        error = std::string(option) + " needs " + shape + ", got \"" + std::string(value) + "\"";
        return false;
      }
      range.path = std::string(length.substr(second + 1));
      length = length.substr(0, second);
    }
  } else if (with_path) {
    error = std::string(option) + " needs " + shape + ", got \"" + std::string(value) + "\"";
    return false;
  }
  uint32_t count = 0;
  if (!parse_address(address, range.address) || !parse_number(length, count) || count == 0 ||
      range.address + count > ADDRESS_SPACE) {
    error = std::string(option) + " needs " + shape +
            " inside the 64 KB address space with LEN at least 1, got \"" + std::string(value) + "\"";
    return false;
  }
  range.length = count;
  return true;
}

}  // namespace

bool run_options_parse(int argc, char** argv, RunOptions& options, std::string& error) {
  error.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    const auto bad_value = [&](const char* what) {
      error = std::string(arg) + ": " + what + ", got \"" + argv[i] + "\"";
      return false;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--print-text") {
      options.print_text = true;
    } else if (!has_value && arg.starts_with("--")) {
      error = "unknown option or missing value: " + std::string(arg);
      return false;
    } else if (arg == "--rom") {
      options.rom = argv[++i];
    } else if (arg == "--frames") {
      if (!parse_count(argv[++i], options.frames)) return bad_value("a number of frames is needed");
      options.frames_given = true;
    } else if (arg == "--save-scr") {
      options.save_scr = argv[++i];
    } else if (arg == "--screenshot") {
      options.screenshot = argv[++i];
    } else if (arg == "--scale") {
      if (!parse_count(argv[++i], options.scale) || options.scale < 1 || options.scale > MAX_SCALE)
        return bad_value("the scale is 1 to 8");
    } else if (arg == "--wav") {
      options.wav = argv[++i];
    } else if (arg == "--save-z80") {
      options.save_z80 = argv[++i];
    } else if (arg == "--save-sna") {
      options.save_sna = argv[++i];
    } else if (arg == "--press" || arg == "--type") {
      RunKeyEvent event;
      const bool ok = arg == "--press" ? parse_press(argv[++i], event, error) : parse_type(argv[++i], event, error);
      if (!ok) return false;
      options.keys.push_back(std::move(event));
    } else if (arg == "--until-text") {
      options.until_text_given = true;
      options.until_text = argv[++i];
    } else if (arg == "--expect-text") {
      options.expect_text.emplace_back(argv[++i]);
    } else if (arg == "--until-pc") {
      if (!parse_address(argv[++i], options.until_pc)) return bad_value("an address 0 to 65535 is needed");
      options.until_pc_given = true;
    } else if (arg == "--poke") {
      RunPoke poke{};
      if (!parse_poke(argv[++i], poke, error)) return false;
      options.pokes.push_back(poke);
    } else if (arg == "--peek") {
      RunMemoryRange range{};
      if (!parse_range("--peek", argv[++i], false, range, error)) return false;
      options.peeks.push_back(range);
    } else if (arg == "--dump") {
      RunMemoryRange range{};
      if (!parse_range("--dump", argv[++i], true, range, error)) return false;
      options.dumps.push_back(std::move(range));
    } else if (arg == "--json") {
      options.json = argv[++i];
    } else if (arg == "--gif") {
      options.gif = argv[++i];
    } else if (arg == "--gif-every") {
      if (!parse_count(argv[++i], options.gif_every) || options.gif_every < 1 || options.gif_every > MAX_GIF_EVERY)
        return bad_value("every 1 to 1000 frames");
    } else if (!options.file && !arg.starts_with("--")) {
      options.file = argv[i];
    } else if (!arg.starts_with("--")) {
      error = "only one FILE can be opened, got \"" + std::string(options.file) + "\" and \"" + std::string(arg) + "\"";
      return false;
    } else {
      error = "unknown option: " + std::string(arg);
      return false;
    }
  }
  if (options.fast && options.wav) {
    error = "--fast runs frames without sound, so it cannot make a --wav";
    return false;
  }
  if (!options.frames_given && (options.until_text_given || options.until_pc_given))
    options.frames = DEFAULT_UNTIL_FRAMES;
  return true;
}

const char* run_usage_text() {
  return "usage: tollvane-run [options] [FILE]\n"
         "\n"
         "A run goes in this order: reset the machine; open FILE (a tape plays up to the tape\n"
         "deck's first stop; later parts load inside the frames, when the program asks);\n"
         "apply the pokes; run the frames, pressing the scheduled keys and checking the stop\n"
         "conditions as they come; then write the outputs.\n"
         "\n"
         "Machine and run:\n"
         "  --rom FILE            the 16384-byte ROM image (default: built in, else 48.rom in\n"
         "                        this folder, else installed, the free opense.rom last)\n"
         "  --frames N            run at most N frames of 20 ms (default 0, or 3000 with an\n"
         "                        --until option)\n"
         "  --fast                run bare frames: no picture, no sound (not with --wav)\n"
         "  FILE                  a .tap, .tzx, .z80, .sna, .scr or .zip file to open after the\n"
         "                        reset; no frames run while a screen file keeps the machine\n"
         "                        paused\n"
         "Keys (frame AT counts from 0, the first frame after FILE is open):\n"
         "  --press AT:KEYS[:HOLD]  hold KEYS for HOLD frames (default 3); KEYS joins names with\n"
         "                        '+': A-Z 0-9 ENTER SPACE CAPS SYMBOL UP DOWN LEFT RIGHT DELETE\n"
         "  --type AT:TEXT        type TEXT a character at a time; capitals add CAPS SHIFT, the\n"
         "                        symbols on the keys add SYMBOL SHIFT, \\n is ENTER; keywords\n"
         "                        are typed as the ROM reads them: with the Sinclair ROM one\n"
         "                        key each (P in K mode gives PRINT: 10P\"HI\"), with OpenSE\n"
         "                        BASIC spelt out (10 PRINT \"HI\")\n"
         "                        Keys given for the same time, or while others are still being\n"
         "                        typed, follow them in order.\n"
         "Stop conditions (exit status 3 when the frames run out first):\n"
         "  --until-text TEXT     stop as soon as the screen shows TEXT\n"
         "  --until-pc ADDR       stop when the processor is about to execute ADDR\n"
         "Checks and outputs after the run:\n"
         "  --expect-text TEXT    exit status 3 unless the screen shows TEXT (repeatable)\n"
         "  --print-text          print the screen's 24 rows as text\n"
         "  --poke ADDR=VALUE     write a byte of RAM after FILE is open (repeatable)\n"
         "  --peek ADDR[:LEN]     print LEN bytes (default 1) in hex (repeatable)\n"
         "  --dump ADDR:LEN:OUT   write LEN bytes of memory to the file OUT (repeatable)\n"
         "  --json OUT            a JSON report: frames, why the run stopped, registers,\n"
         "                        border, screen text, messages, exit status (- for stdout)\n"
         "  --gif OUT.gif         an animated GIF of the run, 320 x 240\n"
         "  --gif-every N         one picture every N frames (default 2: 25 a second)\n"
         "  --save-scr OUT        the 6912 bytes of display memory\n"
         "  --screenshot OUT.png  the 320 x 240 picture as a PNG file\n"
         "  --scale N             enlarge the screenshot N times, 1 to 8 (default 1)\n"
         "  --wav OUT.wav         every sample of the run, 31200 Hz mono 16-bit PCM\n"
         "  --save-z80 OUT        a snapshot, as the quick-save writes it\n"
         "  --save-sna OUT        a .sna snapshot (the program counter pushed on the stack)\n"
         "Numbers are decimal or 0x hex. The screen is read by matching each character cell\n"
         "against the machine's character set; a cell that matches nothing reads as '?'.\n"
         "\n"
         "Exit status: 0 done, 1 an error was shown, 2 bad arguments, 3 a condition was not met.\n";
}
