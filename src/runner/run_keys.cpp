// The runner's scheduled keys, queued on the keyboard script frame by frame.
#include "runner/run_keys.h"

#include <algorithm>
#include <cctype>

#include "data/utf8.h"
#include "machine/key_script.h"
#include "machine/key_text.h"
#include "shell/shell_state.h"

namespace {

// After a press the keys stay up for a frame, so that the same key pressed again right after is
// seen as a new press and not as one held on.
constexpr uint16_t PRESS_GAP_FRAMES = 1;

// What each letter key types in K mode, the start of a statement, under the Sinclair ROM.
constexpr const char* K_MODE_KEYWORDS[26] = {
    "NEW", "BORDER", "CONTINUE", "DIM", "REM", "FOR", "GO TO", "GO SUB", "INPUT", "LOAD", "LIST", "LET", "PAUSE",
    "NEXT", "POKE", "PRINT", "PLOT", "RUN", "SAVE", "RANDOMIZE", "IF", "CLS", "DRAW", "CLEAR", "RETURN", "COPY"};

// The first line of text that starts, after its line number, with a lone letter that is not an
// assignment (A=1, A$="X", A(1)=2): a keyword typed with one key. Empty when none does.
std::string first_keyword_key_line(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || std::isdigit(static_cast<unsigned char>(line[i])))) ++i;
    const bool lone_letter = i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])) &&
                             (i + 1 == line.size() || !std::isalpha(static_cast<unsigned char>(line[i + 1])));
    if (lone_letter) {
      size_t next = i + 1;
      while (next < line.size() && line[next] == ' ') ++next;
      const bool assignment = next < line.size() && (line[next] == '=' || line[next] == '$' || line[next] == '(');
      if (!assignment) return line;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string run_keys_keyword_note(const std::vector<RunKeyEvent>& events, const std::string& rom) {
  for (const RunKeyEvent& event : events) {
    if (!event.is_text) continue;
    const std::string line = first_keyword_key_line(event.text);
    if (line.empty()) continue;
    size_t letter = 0;
    while (!std::isalpha(static_cast<unsigned char>(line[letter]))) ++letter;
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(line[letter])));
    return "--type: \"" + line + "\" types " + key + " for " + K_MODE_KEYWORDS[key - 'A'] +
           " with one key, as the Sinclair 48K ROM reads keywords, but the ROM in use (" + rom +
           ") has no keyword keys and reads them spelt out (10 PRINT \"HI\", RUN); spell them out, or give the "
           "Sinclair ROM with --rom";
  }
  return "";
}

bool run_keys_check(const std::vector<RunKeyEvent>& events, std::string& error) {
  for (const RunKeyEvent& event : events) {
    if (!event.is_text) {
      KeyChord chord{};
      if (!key_chord_parse(event.keys, &chord)) {
        error = "--press: \"" + event.keys +
                "\" is not a key or a chord of up to three keys (A-Z 0-9 ENTER SPACE CAPS SYMBOL UP "
                "DOWN LEFT RIGHT DELETE, joined with '+')";
        return false;
      }
      continue;
    }
    size_t bad = 0;
    const bool typed = key_script_type(machine, event.text, &bad);
    key_script_clear(machine);
    if (typed) continue;
    if (bad >= event.text.size()) {
      error = "--type: the text is too long to type at once; split it over several --type options";
    } else {
      // The character that has no key, as the bytes that make it up.
      error = "--type: no key types \"" + event.text.substr(bad, utf8_span(event.text, bad)) + "\" (at byte " +
              std::to_string(bad) + " of the text)";
    }
    return false;
  }
  return true;
}

void run_keys_begin(RunKeySchedule& schedule, const std::vector<RunKeyEvent>& events) {
  schedule.events = events;
  std::stable_sort(schedule.events.begin(), schedule.events.end(),
                   [](const RunKeyEvent& a, const RunKeyEvent& b) { return a.at < b.at; });
  schedule.next = 0;
}

void run_keys_before_frame(RunKeySchedule& schedule, uint32_t frame) {
  while (schedule.next < schedule.events.size() && schedule.events[schedule.next].at <= frame) {
    const RunKeyEvent& event = schedule.events[schedule.next];
    bool queued = false;
    if (event.is_text) {
      size_t bad = 0;
      queued = key_script_type(machine, event.text, &bad);
    } else {
      KeyChord chord{};
      queued = key_chord_parse(event.keys, &chord) && key_script_push(machine, chord, event.hold, PRESS_GAP_FRAMES);
    }
    // A full queue takes the event at a later frame, once the keys before it have been played.
    if (!queued) return;
    ++schedule.next;
  }
}
