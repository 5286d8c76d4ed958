// The keyboard script. The ROM reads the keyboard once per frame interrupt and keeps the last two
// keys it saw in two slots; a released key keeps its slot for five more interrupts, and a key
// that comes back while it still holds one counts as held down (it repeats only after a delay)
// rather than as a new stroke. Typed keys are paced to that: each stroke is held for two frames
// (or as long as the host key that typed it), released for three, and a stroke whose key the ROM
// may still hold in a slot waits until the key has rested.
#include "data/utf8.h"
#include "machine/key_script.h"

#include "machine/ports.h"
#include "machine/machine.h"
#include "machine/paging.h"

namespace {

enum Phase : uint8_t { NEXT_STEP, WAIT_FOR_EDITOR, HOLDING, RELEASED_GAP, WAIT_FOR_ROM };

constexpr uint8_t PRESSED = 0x00;
constexpr uint8_t RELEASED = 0xFF;

constexpr uint16_t TYPED_HOLD = 2;
constexpr uint16_t TYPED_GAP = 3;
// A key has rested when it has been up for the five interrupts of its slot, and a frame to spare.
constexpr uint8_t KEY_REST_FRAMES = 6;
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

// The key the last typed chord made is still waiting for the editor. A program that never takes
// keys from the ROM leaves the flag set for good; that says nothing of the last chord.
bool last_typed_key_unread(Machine& m) { return editor_has_unread_key(m) && m.key_script.key_taken_before; }

bool rested(Machine& m, const KeyChord& chord) {
  for (int i = 0; i < chord.count; ++i) {
    const uint8_t key = chord.keys[i];
    if (key == KEY_CAPS_SHIFT || key == KEY_SYMBOL_SHIFT) continue;  // the slots keep no shifts
    if (m.key_script.rest_left[(key >> 4) & 7][key & 15] > 0) return false;
  }
  return true;
}

// After the script's changes for a frame: the keys as this frame will see them.
void count_rest(Machine& m) {
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit) {
      uint8_t& left = m.key_script.rest_left[row][bit];
      if (!(m.key_matrix[row] >> bit & 1))
        left = KEY_REST_FRAMES;
      else if (left > 0)
        --left;
    }
}

// Who read the keyboard in the frame that has just run. Frames without a read change nothing.
void note_reader(Machine& m) {
  KeyScriptState& script = m.key_script;
  if (script.program_reads > 0)
    script.rom_reads_keys = 0;
  else if (script.rom_reads > 0)
    script.rom_reads_keys = 1;
  // The streak of frames in which only the ROM read the keys; a frame without reads ends it too
  // (a loader or a start-up running with interrupts off is no editor waiting for a key).
  const uint8_t rom = m.model == Model::Spectrum48 || (m.paging.latch & PAGING_ROM_48) ? 1 : 0;
  const bool only_rom = script.rom_reads > 0 && script.program_reads == 0;
  if (!only_rom)
    script.rom_key_frames = 0;
  else if (rom != script.rom_key_rom)
    script.rom_key_frames = 1;
  else if (script.rom_key_frames < UINT16_MAX)
    ++script.rom_key_frames;
  script.rom_key_rom = rom;
  script.rom_reads = script.program_reads = 0;
}

bool rom_waited_for(const KeyScriptState& script, const KeyStep& step) {
  if (script.rom_key_frames < step.hold) return false;
  switch (step.until_rom) {
    case KEY_ROM_128_EDITOR: return script.rom_key_rom == 0;
    case KEY_ROM_48_BASIC: return script.rom_key_rom == 1;
    default: return true;
  }
}

uint16_t typed_gap(const KeyChord& chord) {
  return chord.count == 1 && chord.keys[0] == KEY_ENTER ? TYPED_ENTER_GAP : TYPED_GAP;
}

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

namespace {

void play_steps(Machine& m) {
  KeyScriptState& script = m.key_script;
  // Each pass either spends this frame in a phase or moves on; a step's phases take at most four
  // passes, so the bound only guards against a queue of steps that all last no frames.
  for (int pass = 0; pass < 4 * KEY_SCRIPT_CAPACITY + 4; ++pass) {
    if (script.count == 0) return;
    const KeyStep& step = script.steps[script.head];
    switch (script.phase) {
      case NEXT_STEP:
        if (step.until_rom != KEY_ROM_NONE) {
          script.phase = WAIT_FOR_ROM;
          script.frames_left = step.gap;
          continue;
        }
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
        if ((last_typed_key_unread(m) || !rested(m, step.chord)) && script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        script.key_taken_before = editor_has_unread_key(m) ? 0 : 1;
        set_chord(m, step.chord, PRESSED);
        if (!begin_phase(m, HOLDING, step.hold)) return;
        continue;
      case WAIT_FOR_ROM:
        if (rom_waited_for(script, step)) {
          script.head = static_cast<uint16_t>((script.head + 1) % KEY_SCRIPT_CAPACITY);
          --script.count;
          script.phase = NEXT_STEP;
          continue;
        }
        if (script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        key_script_clear(m);  // not the ROM expected: the keys after the pause are not for it
        return;
      case HOLDING:
        if (script.frames_left > 0) {
          --script.frames_left;
          return;
        }
        if (step.holder != 0 && !step.let_go) return;  // the host key is still down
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

// The step queued last, or null.
KeyStep* last_step(Machine& m) {
  KeyScriptState& script = m.key_script;
  if (script.count == 0) return nullptr;
  return &script.steps[(script.head + script.count - 1) % KEY_SCRIPT_CAPACITY];
}

// The step has not pressed its keys yet.
bool waiting(Machine& m, const KeyStep* step) {
  const KeyScriptState& script = m.key_script;
  return step != &script.steps[script.head] || script.phase == NEXT_STEP || script.phase == WAIT_FOR_EDITOR;
}

}  // namespace

void key_script_frame(Machine& m) {
  KeyScriptState& script = m.key_script;
  note_reader(m);
  if (script.start_up_left > 0) --script.start_up_left;
  play_steps(m);
  count_rest(m);
}

bool key_script_push(Machine& m, const KeyChord& chord, uint16_t hold_frames, uint16_t gap_frames) {
  return push_step(m, KeyStep{chord, 0, 0, hold_frames == 0 ? uint16_t{1} : hold_frames, gap_frames, 0});
}

bool key_script_wait(Machine& m, uint16_t frames) { return push_step(m, KeyStep{KeyChord{}, 0, 0, 0, frames, 0}); }

bool key_script_wait_for_rom(Machine& m, KeyRom rom, uint16_t frames, uint16_t limit) {
  KeyStep step{KeyChord{}, 0, 0, frames, limit, 0};
  step.until_rom = rom == KEY_ROM_NONE ? KEY_ROM_ANY : rom;
  return push_step(m, step);
}

bool key_script_stroke(Machine& m, const KeyChord& chord, uint32_t holder) {
  return push_step(m, KeyStep{chord, 1, 0, TYPED_HOLD, typed_gap(chord), holder});
}

bool key_script_restroke(Machine& m, const KeyChord& chord, uint32_t holder) {
  KeyStep* step = last_step(m);
  if (!step || step->holder != holder || step->let_go || !waiting(m, step)) return false;
  step->chord = chord;
  step->gap = typed_gap(chord);
  return true;
}

bool key_script_let_go(Machine& m, uint32_t holder) {
  KeyScriptState& script = m.key_script;
  bool found = false;
  for (uint16_t i = 0; i < script.count; ++i) {
    KeyStep& step = script.steps[(script.head + i) % KEY_SCRIPT_CAPACITY];
    if (step.holder != holder || step.let_go) continue;
    step.let_go = 1;
    found = true;
  }
  return found;
}

bool key_script_holds(Machine& m, uint32_t holder, KeyChord* chord) {
  const KeyScriptState& script = m.key_script;
  bool found = false;
  for (uint16_t i = 0; i < script.count; ++i) {
    const KeyStep& step = script.steps[(script.head + i) % KEY_SCRIPT_CAPACITY];
    if (step.holder != holder || step.let_go) continue;
    if (chord) *chord = step.chord;
    found = true;
  }
  return found;
}

bool key_script_rom_reads_keys(Machine& m) { return m.key_script.rom_reads_keys != 0; }

bool key_script_type(Machine& m, std::string_view utf8, size_t* bad_offset) {
  size_t unused_offset = 0;
  if (!bad_offset) bad_offset = &unused_offset;
  size_t strokes = 0;
  if (!for_each_typed_chord(utf8, bad_offset, [&](const KeyChord&) { ++strokes; })) return false;
  if (strokes > static_cast<size_t>(KEY_SCRIPT_CAPACITY - m.key_script.count)) {
    *bad_offset = utf8.size();
    return false;
  }
  for_each_typed_chord(utf8, bad_offset, [&](const KeyChord& chord) { key_script_stroke(m, chord, 0); });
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
  m.key_script.rom_reads_keys = 1;  // the ROM starts up and waits in its editor
}

void key_script_skip_start_up(Machine& m) { m.key_script.start_up_left = 0; }

bool key_script_busy(Machine& m) { return m.key_script.count > 0; }
