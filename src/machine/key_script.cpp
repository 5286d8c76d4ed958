// The keyboard script. The ROM reads the keyboard once per frame interrupt and keeps the last two
// keys it saw in two slots; a released key keeps its slot for five more interrupts, and a key
// that comes back while it still holds one counts as held down (it repeats only after a delay)
// rather than as a new stroke. Typed text is paced to that: each character is held for two
// frames and then released for three, or for seven when the next character is on the same key.
#include "data/utf8.h"
#include "machine/key_script.h"

#include "machine/ports.h"
#include "machine/machine.h"

namespace {

enum Phase : uint8_t { NEXT_STEP, WAIT_FOR_EDITOR, HOLDING, RELEASED_GAP };

constexpr uint8_t PRESSED = 0x00;
constexpr uint8_t RELEASED = 0xFF;

constexpr uint16_t TYPED_HOLD = 2;
constexpr uint16_t TYPED_GAP = 3;
constexpr uint16_t TYPED_SAME_KEY_GAP = 7;
// After ENTER the ROM checks and stores or runs the line, which may take a while.
constexpr uint16_t TYPED_ENTER_GAP = 25;
// After a reset the ROM clears and checks the memory and sets up its editor before it reads keys.
constexpr uint16_t START_UP_FRAMES = 90;
// A typed character waits at most this long for the ROM to take the previous one, so that a
// program which never reads the keyboard through the ROM does not hold the script up for ever.
constexpr uint16_t EDITOR_WAIT_FRAMES = 50;

// FLAGS system variable: bit 5 is set by the keyboard interrupt when a new key is ready and
// cleared when the editor takes it.
constexpr uint16_t FLAGS_ADDRESS = 0x5C3B;
constexpr uint8_t FLAG_NEW_KEY = 0x20;

// The keyword keys for the comparison pairs, which the editor does not accept as two characters.
constexpr uint8_t KEY_Q = 0x20;
constexpr uint8_t KEY_W = 0x21;
constexpr uint8_t KEY_E = 0x22;

void set_chord(Machine& m, const KeyChord& chord, uint8_t value) {
  for (int i = 0; i < chord.count; ++i) key_matrix_set(m, chord.keys[i], value);
}

bool editor_has_unread_key(Machine& m) { return (m.memory[FLAGS_ADDRESS] & FLAG_NEW_KEY) != 0; }

bool push_step(Machine& m, const KeyStep& step) {
  KeyScriptState& script = m.key_script;
  if (script.count >= KEY_SCRIPT_CAPACITY) return false;
  script.steps[(script.head + script.count) % KEY_SCRIPT_CAPACITY] = step;
  ++script.count;
  return true;
}

// Starts a phase lasting frames frames, this one included. Returns true when the phase is over
// already (no frames), so that the caller goes straight on to the next one.
bool begin_phase(Machine& m, Phase phase, uint16_t frames) {
  KeyScriptState& script = m.key_script;
  script.phase = phase;
  if (frames == 0) return true;
  script.frames_left = static_cast<uint16_t>(frames - 1);
  return false;
}

bool shares_a_key(const KeyChord& a, const KeyChord& b) {
  for (int i = 0; i < a.count; ++i) {
    if (a.keys[i] == KEY_CAPS_SHIFT || a.keys[i] == KEY_SYMBOL_SHIFT) continue;
    for (int j = 0; j < b.count; ++j)
      if (a.keys[i] == b.keys[j]) return true;
  }
  return false;
}

// Splits text into the chords that type it. Calls emit(chord) for each; returns false at the
// first character with no key, with its offset in *bad_offset.
template <typename Emit>
bool for_each_typed_chord(std::string_view text, size_t* bad_offset, Emit emit) {
  for (size_t offset = 0; offset < text.size();) {
    char32_t code_point = 0;
    const size_t length = utf8_decode(text, offset, &code_point);
    if (length == 0) {
      *bad_offset = offset;
      return false;
    }
    // "<=", ">=" and "<>" are single keyword keys on this keyboard.
    if (offset + 1 < text.size() && (code_point == '<' || code_point == '>')) {
      const char next = text[offset + 1];
      uint8_t keyword_key = 0;
      if (code_point == '<' && next == '=') keyword_key = KEY_Q;
      if (code_point == '<' && next == '>') keyword_key = KEY_W;
      if (code_point == '>' && next == '=') keyword_key = KEY_E;
      if (keyword_key != 0) {
        emit(KeyChord{{KEY_SYMBOL_SHIFT, keyword_key, 0}, 2});
        offset += 2;
        continue;
      }
    }
    // A Windows line end is one ENTER.
    if (code_point == '\r') {
      code_point = '\n';
      if (offset + 1 < text.size() && text[offset + 1] == '\n') ++offset;
    }
    KeyChord strokes[2];
    const int count = key_text_strokes(code_point, strokes);
    if (count == 0) {
      *bad_offset = offset;
      return false;
    }
    for (int i = 0; i < count; ++i) emit(strokes[i]);
    offset += length;
  }
  return true;
}

}  // namespace

void key_script_frame(Machine& m) {
  KeyScriptState& script = m.key_script;
  if (script.start_up_left > 0) --script.start_up_left;
  // Each pass either spends this frame in a phase or moves on; a step's phases take at most four
  // passes, so the bound only guards against a queue of steps that all last no frames.
  for (int pass = 0; pass < 4 * KEY_SCRIPT_CAPACITY + 4; ++pass) {
    if (script.count == 0) return;
    const KeyStep& step = script.steps[script.head];
    switch (script.phase) {
      case NEXT_STEP:
        if (step.typed) {
          if (script.start_up_left > 0) return;
          script.phase = WAIT_FOR_EDITOR;
          script.frames_left = EDITOR_WAIT_FRAMES;
          continue;
        }
        set_chord(m, step.chord, PRESSED);
        if (!begin_phase(m, HOLDING, step.hold)) return;
        continue;
      case WAIT_FOR_EDITOR:
        if (editor_has_unread_key(m) && script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        set_chord(m, step.chord, PRESSED);
        if (!begin_phase(m, HOLDING, step.hold)) return;
        continue;
      case HOLDING:
        if (script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        set_chord(m, step.chord, RELEASED);
        if (!begin_phase(m, RELEASED_GAP, step.gap)) return;
        continue;
      case RELEASED_GAP:
      default:
        if (script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        script.head = static_cast<uint16_t>((script.head + 1) % KEY_SCRIPT_CAPACITY);
        --script.count;
        script.phase = NEXT_STEP;
        continue;
    }
  }
}

bool key_script_push(Machine& m, const KeyChord& chord, uint16_t hold_frames, uint16_t gap_frames) {
  return push_step(m, KeyStep{chord, 0, hold_frames == 0 ? uint16_t{1} : hold_frames, gap_frames});
}

bool key_script_wait(Machine& m, uint16_t frames) { return push_step(m, KeyStep{KeyChord{}, 0, 0, frames}); }

bool key_script_type(Machine& m, std::string_view utf8, size_t* bad_offset) {
  size_t unused_offset = 0;
  if (!bad_offset) bad_offset = &unused_offset;
  size_t strokes = 0;
  if (!for_each_typed_chord(utf8, bad_offset, [&](const KeyChord&) { ++strokes; })) return false;
  if (strokes > static_cast<size_t>(KEY_SCRIPT_CAPACITY - m.key_script.count)) {
    *bad_offset = utf8.size();
    return false;
  }
  // Each stroke's gap depends on the stroke after it, so every stroke is queued one late.
  bool have_previous = false;
  KeyChord previous{};
  const auto queue = [&](const KeyChord* next) {
    if (!have_previous) return;
    uint16_t gap = TYPED_GAP;
    if (previous.count == 1 && previous.keys[0] == KEY_ENTER) gap = TYPED_ENTER_GAP;
    if (next && shares_a_key(previous, *next)) gap = TYPED_SAME_KEY_GAP;
    push_step(m, KeyStep{previous, 1, TYPED_HOLD, gap});
  };
  for_each_typed_chord(utf8, bad_offset, [&](const KeyChord& chord) {
    queue(&chord);
    previous = chord;
    have_previous = true;
  });
  queue(nullptr);
  return true;
}

void key_script_clear(Machine& m) {
  KeyScriptState& script = m.key_script;
  if (script.count > 0 && (script.phase == HOLDING)) set_chord(m, script.steps[script.head].chord, RELEASED);
  script.head = 0;
  script.count = 0;
  script.phase = NEXT_STEP;
  script.frames_left = 0;
}

void key_script_power_on(Machine& m) {
  key_script_clear(m);
  m.key_script.start_up_left = START_UP_FRAMES;
}

void key_script_skip_start_up(Machine& m) { m.key_script.start_up_left = 0; }

bool key_script_busy(Machine& m) { return m.key_script.count > 0; }
