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
// Queues UTF-8 text typed one character at a time, paced so that the ROM's keyboard routine
// takes each character exactly once ("<=", ">=" and "<>" become the keyword keys). Returns false
// and queues nothing when a character has no key (*bad_offset is then its byte offset, or the
// offset of a broken UTF-8 sequence) or when the queue cannot hold the text (*bad_offset is then
// the text's size).
bool key_script_type(Machine& m, std::string_view utf8, size_t* bad_offset);
// Drops the queue and releases the keys it holds.
void key_script_clear(Machine& m);
// A reset: drops the queue, and typed text waits until the ROM has started up to its prompt.
void key_script_power_on(Machine& m);
// The machine carries on from a saved state (a snapshot): typed text need not wait.
void key_script_skip_start_up(Machine& m);
// Something is queued or being played.
bool key_script_busy(Machine& m);
