// Keys pressed frame by frame from a queue: the typed LOAD "" of the tape loader, a pasted text,
// the headless runner's scheduled keys.
#pragma once
#include <cstddef>
#include <cstdint>

struct Machine;
#include <string_view>

#include "machine/key_text.h"

// Plays the queue for one frame; the scheduler calls it at the start of every frame.
void key_script_frame(Machine& m);
// Holds chord for hold_frames frames (at least one), then releases it for gap_frames frames.
// false when the queue is full.
bool key_script_push(Machine& m, const KeyChord& chord, uint16_t hold_frames, uint16_t gap_frames);
// Holds no key for frames frames. false when the queue is full.
bool key_script_wait(Machine& m, uint16_t frames);
// Which ROM a pause waits for, reading the keys.
enum KeyRom : uint8_t { KEY_ROM_NONE, KEY_ROM_ANY, KEY_ROM_128_EDITOR, KEY_ROM_48_BASIC };

// Holds the queue until only code in the ROM (of the kind asked for; on the 48K its one ROM is
// 48 BASIC) has read the keys for frames frames in a row, as an editor or a menu waiting for a
// key does. After limit frames without that, it drops itself and everything queued after it.
// false when the queue is full.
bool key_script_wait_for_rom(Machine& m, KeyRom rom, uint16_t frames, uint16_t limit);
// Queues UTF-8 text typed one character at a time, paced so that the ROM's keyboard routine
// takes each character exactly once ("<=", ">=" and "<>" become the keyword keys). Returns false
// and queues nothing when a character has no key (*bad_offset is then its byte offset, or the
// offset of a broken UTF-8 sequence) or when the queue cannot hold the text (*bad_offset is then
// the text's size).
bool key_script_type(Machine& m, std::string_view utf8, size_t* bad_offset);
// Queues one typed stroke of a host key, paced as typed text is. With a nonzero holder the chord
// stays down after its hold until key_script_let_go(m, holder), as long as the host key is held.
bool key_script_stroke(Machine& m, const KeyChord& chord, uint32_t holder);
// The stroke queued last, of this holder and not yet pressed, types chord instead (the host's
// character for a key that went down a moment ago). false when there is no such stroke.
bool key_script_restroke(Machine& m, const KeyChord& chord, uint32_t holder);
// The holder's strokes end once their hold is over. false when it has none.
bool key_script_let_go(Machine& m, uint32_t holder);
// A stroke of this holder is queued or held and not let go; *chord (when given) is then the
// last such stroke's.
bool key_script_holds(Machine& m, uint32_t holder, KeyChord* chord);
// Only code in the ROM has read the keyboard lately (BASIC's editor, INPUT, the ROM's keyboard
// routine): typed keys then go through the script, paced for the ROM. False while the program
// reads the keyboard with its own code.
bool key_script_rom_reads_keys(Machine& m);
// Drops the queue and releases the keys it holds.
void key_script_clear(Machine& m);
// A reset: drops the queue, and typed text waits until the ROM has started up to its prompt.
void key_script_power_on(Machine& m);
// The machine carries on from a saved state (a snapshot): typed text need not wait.
void key_script_skip_start_up(Machine& m);
// Something is queued or being played.
bool key_script_busy(Machine& m);
