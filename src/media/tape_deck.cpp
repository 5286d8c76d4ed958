// The tape deck: one walker over the block list that makes the next edge whenever the scheduler
// reaches the time of the last one, with its whole position kept in the machine-state block. It
// also stops and starts itself by watching whether the running program is loading.
#include <algorithm>
#include <utility>

#include "machine/key_script.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "media/tape_edge_loop.h"
#include "media/tape_format.h"
#include "media/tape_phase.h"



namespace {

// How a pulse sets the input level at its start. A TZX "low" level reads as 0 on the port's bit
// 6, which is tape_in 1; "high" is tape_in 0.
enum class Level : uint8_t { flip, keep, in_one, in_zero };

struct Pulse {
  Level level = Level::flip;
  int64_t length = 0;
  // A pulse of no length in a pulse list or a recording still changes the level, so that the
  // pulses after it keep theirs: the edges at its two ends fall together and cancel out.
  bool empty_still_flips = false;
};

TapeDeck& deck(Machine& m) { return m.deck; }
TapeMedia& media(Machine& m) { return m.tape; }

const uint8_t* block_fields(Machine& m, const TapeBlock& block) { return media(m).bytes.data() + block.offset; }

const uint8_t* block_data(Machine& m, const TapeBlock& block) {
  return (block.inflated ? media(m).inflated.data() : media(m).bytes.data()) + block.data_offset;
}

// Bits of a block of n bytes whose last byte holds used_bits bits. A used-bits byte above 8
// would reach past the block's own bytes, so it counts as 8.
uint32_t data_bit_count(uint32_t n, uint8_t used_bits) {
  if (n == 0) return 0;
  return (n - 1) * 8 + std::min<uint32_t>(used_bits, 8);
}

TapeTimings block_timings(Machine& m, const TapeBlock& block) {
  const uint8_t* f = block_fields(m, block);
  switch (block.kind) {
    case TapeBlockKind::turbo:
      return {static_cast<uint16_t>(read_u16(f)),     static_cast<uint16_t>(read_u16(f + 10)),
              static_cast<uint16_t>(read_u16(f + 2)), static_cast<uint16_t>(read_u16(f + 4)),
              static_cast<uint16_t>(read_u16(f + 6)), static_cast<uint16_t>(read_u16(f + 8))};
    case TapeBlockKind::pure_data:
      return {0, 0, 0, 0, static_cast<uint16_t>(read_u16(f)), static_cast<uint16_t>(read_u16(f + 2))};
    default:
      return block.header_timings ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS;
  }
}

uint32_t block_bits(Machine& m, const TapeBlock& block) {
  const uint8_t* f = block_fields(m, block);
  switch (block.kind) {
    case TapeBlockKind::turbo: return data_bit_count(block.data_size, f[12]);
    case TapeBlockKind::pure_data: return data_bit_count(block.data_size, f[4]);
    case TapeBlockKind::direct: return data_bit_count(block.data_size, f[4]);
    default: return block.data_size * 8;
  }
}

void finish_stop(Machine& m) {
  TapeDeck& d = deck(m);
  m.tape_in = 0;
  d.closed = 1;
  d.playing = 0;
  d.user_play = 0;
  d.cycles_to_edge = 0;
  // Only a whole frame of loading after the stop counts towards starting again.
  d.loader_reads = 0;
  d.stopped_in_frame = 1;
}

void fail(Machine& m, const char* message) {
  TapeDeck& d = deck(m);
  d.message = message;
  d.auto_resume = 0;
  finish_stop(m);
}

// A stop is a pause that never ends: the last pulse gets its closing edge first. Once the deck
// stands still the port's bit 6 follows the machine's own EAR output, so the closing pulse is
// needed whenever the input already reads as that level: bit 6 is 1 while tape_in is 0.
bool begin_stop(Machine& m, Pulse& out, bool resume) {
  TapeDeck& d = deck(m);
  d.auto_resume = resume;
  d.phase = PHASE_START;
  if (!d.closed && m.tape_in != m.ear_out) {
    out = {Level::flip, TAPE_CLOSING_PULSE};
    d.phase = PHASE_CLOSE_LOW;
    return true;
  }
  finish_stop(m);
  return false;
}

// At a gap in the signal (a pause about to start, or one just played) the deck stops by itself
// when the program has not been loading for a while; it plays the next block once the program
// loads again. Never anywhere else: a signal split over several blocks plays as one.
bool stop_at_gap(Machine& m, Pulse& out) {
  TapeDeck& d = deck(m);
  if (d.user_play || d.quiet_frames < TAPE_QUIET_FRAMES) return false;
  ++d.block;
  // A stop block right after the gap is this same stop.
  const std::vector<TapeBlock>& blocks = media(m).blocks;
  if (d.block < blocks.size() && blocks[d.block].kind == TapeBlockKind::stop) ++d.block;
  if (!begin_stop(m, out, true)) out = {};
  return true;
}

// Moves to the block at target (relative jumps and calls); false when it is outside the tape.
bool go_to(Machine& m, int64_t target) {
  if (target < 0 || target > static_cast<int64_t>(media(m).blocks.size())) return false;
  deck(m).block = static_cast<uint32_t>(target);
  return true;
}

// One pulse of a generalized data symbol: the symbol's flags set the level of its first pulse,
// the others are edges; a pulse length of 0 ends the symbol early. Returns false (and moves sub
// back to 0) when the symbol has no more pulses.
bool symbol_pulse(Machine& m, const uint8_t* table, uint32_t pulses_per_symbol, uint32_t symbol, Pulse& out) {
  TapeDeck& d = deck(m);
  const uint8_t* definition = table + symbol * (2 * pulses_per_symbol + 1);
  if (d.sub < pulses_per_symbol) {
    const uint32_t length = read_u16(definition + 1 + 2 * d.sub);
    if (length != 0) {
      static constexpr Level FIRST[4] = {Level::flip, Level::keep, Level::in_one, Level::in_zero};
      out = {d.sub == 0 ? FIRST[definition[0] & 3] : Level::flip, length};
      ++d.sub;
      return true;
    }
  }
  if (d.sub == 0) ++d.idle_steps;  // a symbol with no pulses at all
  d.sub = 0;
  return false;
}

// Starts the block at deck.block, working through the ones that play nothing. Returns true with
// a pulse in out, or false when the deck has stopped; may also just set a phase (returns true
// with out's length 0, which the caller skips).
bool start_block(Machine& m, Pulse& out);

// The next pulse of the tape; false when the deck has stopped.
bool next_pulse(Machine& m, Pulse& out) {
  TapeDeck& d = deck(m);
  const std::vector<TapeBlock>& blocks = media(m).blocks;
  for (;;) {
    if (d.idle_steps > TAPE_IDLE_STEP_LIMIT) {
      fail(m, "TZX blocks loop without playing anything");
      return false;
    }
    if (d.phase == PHASE_START) {
      out = {};
      if (!start_block(m, out)) return false;
      if (out.length != 0) return true;
      continue;
    }
    if (d.phase == PHASE_CLOSE_LOW) {
      d.phase = PHASE_START;
      finish_stop(m);
      return false;
    }
    const TapeBlock& block = blocks[d.block];
    const uint8_t* f = block_fields(m, block);
    switch (d.phase) {
      case PHASE_PILOT: {
        const TapeTimings t = block_timings(m, block);
        if (d.counter < t.pilot_count) {
          ++d.counter;
          out = {Level::flip, t.pilot_length};
          return true;
        }
        d.phase = PHASE_SYNC1;
        continue;
      }
      case PHASE_SYNC1:
        d.phase = PHASE_SYNC2;
        out = {Level::flip, block_timings(m, block).sync1_length};
        return true;
      case PHASE_SYNC2:
        d.phase = PHASE_DATA;
        d.counter = d.sub = 0;
        out = {Level::flip, block_timings(m, block).sync2_length};
        return true;
      case PHASE_DATA: {
        if (d.data_known != d.block + 1) {
          const TapeTimings t = block_timings(m, block);
          d.data_bits = block_bits(m, block);
          d.data_lengths[0] = t.zero_length;
          d.data_lengths[1] = t.one_length;
          d.data_known = d.block + 1;
        }
        if (d.counter >= d.data_bits) {
          d.phase = PHASE_PAUSE;
          continue;
        }
        // Most significant bit first; two pulses of the bit's length each.
        const uint8_t byte = block_data(m, block)[d.counter / 8];
        // The bit picks its length by index rather than by a branch, which the host would guess
        // wrong at every other bit of the data.
        const unsigned bit = (byte >> (7 - d.counter % 8)) & 1;
        out = {Level::flip, d.data_lengths[bit]};
        if (++d.sub == 2) {
          d.sub = 0;
          ++d.counter;
        }
        return true;
      }
      case PHASE_TONE:
        if (d.counter < read_u16(f + 2)) {
          ++d.counter;
          out = {Level::flip, read_u16(f)};
          return true;
        }
        d.phase = PHASE_PAUSE;
        continue;
      case PHASE_PULSES:
        if (d.counter < f[0]) {
          out = {Level::flip, read_u16(f + 1 + 2 * d.counter), true};
          ++d.counter;
          return true;
        }
        d.phase = PHASE_PAUSE;
        continue;
      case PHASE_DIRECT: {
        // Each bit is one sample's level (1 high); a run of equal samples is one stretch.
        const uint64_t bits = block_bits(m, block);
        if (d.position >= bits) {
          d.phase = PHASE_PAUSE;
          continue;
        }
        const uint8_t* data = block_data(m, block);
        auto sample = [&](uint64_t i) { return (data[i / 8] >> (7 - i % 8)) & 1; };
        const int level = sample(d.position);
        uint64_t run = 0;
        while (d.position < bits && sample(d.position) == level) {
          ++d.position;
          ++run;
        }
        out = {level ? Level::in_zero : Level::in_one, static_cast<int64_t>(run * read_u16(f))};
        return true;
      }
      case PHASE_CSW: {
        // Pulse lengths in samples: one byte, or 0 and then a 32-bit count. Time is taken from
        // the samples played so far, so rounding never adds up.
        const uint8_t* data = block_data(m, block);
        uint32_t samples = 0;
        if (d.position < block.data_size && data[d.position] != 0) {
          samples = data[d.position++];
        } else if (d.position + 5 <= block.data_size) {
          samples = read_u32(data + d.position + 1);
          d.position += 5;
        } else {
          d.phase = PHASE_PAUSE;  // the end of the data, or a long pulse cut short
          continue;
        }
        const uint64_t rate = read_u24(f + 6);
        const uint64_t before = d.samples * 3500000 / rate;
        d.samples += samples;
        out = {Level::flip, static_cast<int64_t>(d.samples * 3500000 / rate - before), true};
        return true;
      }
      case PHASE_GENERALIZED_PILOT: {
        GeneralizedLayout g;
        generalized_layout(f, block.size, g);
        if (d.sub == 0 && d.repeat == 0) {  // the next run of the pilot stream
          if (d.counter >= g.totp) {
            d.phase = PHASE_GENERALIZED_DATA;
            d.counter = d.sub = 0;
            continue;
          }
          d.repeat = read_u16(f + g.prle + 3 * uint64_t{d.counter} + 1);
          ++d.counter;
          if (d.repeat == 0) ++d.idle_steps;
          continue;
        }
        const uint32_t symbol = f[g.prle + 3 * uint64_t{d.counter - 1}];
        if (symbol_pulse(m, f + g.pilot_table, g.npp, symbol, out)) return true;
        --d.repeat;
        continue;
      }
      case PHASE_GENERALIZED_DATA: {
        GeneralizedLayout g;
        generalized_layout(f, block.size, g);
        if (d.counter >= g.totd) {
          d.phase = PHASE_PAUSE;
          continue;
        }
        if (symbol_pulse(m, f + g.data_table, g.npd, generalized_symbol(f, g, d.counter), out)) return true;
        ++d.counter;
        continue;
      }
      case PHASE_KANSAS_PILOT:
        if (d.counter < read_u16(f + 8)) {
          ++d.counter;
          out = {Level::flip, read_u16(f + 6)};
          return true;
        }
        d.phase = PHASE_KANSAS_DATA;
        d.counter = d.sub = d.repeat = 0;
        continue;
      case PHASE_KANSAS_DATA: {
        if (d.counter >= block.data_size) {
          d.phase = PHASE_PAUSE;
          continue;
        }
        // Each byte is framed by leading and trailing bits; each bit is a number of pulses of
        // the zero or one length (a count of 0 stands for 16).
        const uint8_t pulses = f[14];
        const uint8_t framing = f[15];
        const uint32_t leading = framing >> 6;
        const uint32_t trailing = (framing >> 3) & 3;
        const uint8_t byte = block_data(m, block)[d.counter];
        int bit;
        if (d.sub < leading) {
          bit = (framing >> 5) & 1;
        } else if (d.sub < leading + 8) {
          const uint32_t k = d.sub - leading;
          bit = (framing & 1) ? (byte >> (7 - k)) & 1 : (byte >> k) & 1;
        } else {
          bit = (framing >> 2) & 1;
        }
        const uint32_t zero_pulses = (pulses >> 4) ? (pulses >> 4) : 16;
        const uint32_t one_pulses = (pulses & 15) ? (pulses & 15) : 16;
        out = {Level::flip, bit ? read_u16(f + 12) : read_u16(f + 10)};
        if (++d.repeat == (bit ? one_pulses : zero_pulses)) {
          d.repeat = 0;
          if (++d.sub == leading + 8 + trailing) {
            d.sub = 0;
            ++d.counter;
          }
        }
        return true;
      }
      case PHASE_PAUSE: {
        // A pause that begins low while the last pulse is still open first goes high for a
        // moment, so that the loader sees the edge that ends that pulse; then silence at level 0.
        // The last block's pause is the tape's end: the stop closes the pulse instead.
        const int64_t pause = int64_t{block.pause_ms} * TAPE_CYCLES_PER_MS;
        if (pause == 0 || d.block >= media(m).last_significant) {
          d.phase = PHASE_NEXT;
          continue;
        }
        if (stop_at_gap(m, out)) return out.length != 0;
        if (!d.closed && m.tape_in == 0) {
          out = {Level::in_one, TAPE_CLOSING_PULSE};
          d.pause_low = std::max<int64_t>(pause - TAPE_CLOSING_PULSE, TAPE_CLOSING_PULSE);
          d.phase = PHASE_PAUSE_LOW;
          return true;
        }
        out = {Level::in_zero, pause};
        d.closed = 1;
        d.phase = PHASE_PAUSE_END;
        return true;
      }
      case PHASE_PAUSE_LOW:
        out = {Level::in_zero, d.pause_low};
        d.closed = 1;
        d.phase = PHASE_PAUSE_END;
        return true;
      case PHASE_PAUSE_END:
        if (stop_at_gap(m, out)) return out.length != 0;
        d.phase = PHASE_NEXT;
        continue;
      case PHASE_NEXT:
        ++d.block;
        d.phase = PHASE_START;
        continue;
      default:
        fail(m, "tape deck lost its place");
        return false;
    }
  }
}

bool start_block(Machine& m, Pulse& out) {
  TapeDeck& d = deck(m);
  const std::vector<TapeBlock>& blocks = media(m).blocks;
  if (d.block >= blocks.size()) {
    d.auto_resume = 0;  // nothing more to play until the tape is rewound
    return begin_stop(m, out, false);
  }
  const TapeBlock& block = blocks[d.block];
  const uint8_t* f = block_fields(m, block);
  d.counter = d.sub = d.repeat = 0;
  d.position = d.samples = 0;
  switch (block.kind) {
    case TapeBlockKind::skip:
      ++d.block;
      ++d.idle_steps;
      return true;
    case TapeBlockKind::error:
      fail(m, block.message);
      return false;
    case TapeBlockKind::only_128k:
      if (m.model != Model::Spectrum128) {
        fail(m, "hardware not supported");
        return false;
      }
      ++d.block;
      ++d.idle_steps;
      return true;
    case TapeBlockKind::stop:
      ++d.block;
      return begin_stop(m, out, true);
    case TapeBlockKind::jump:
      ++d.idle_steps;
      if (!go_to(m, int64_t{d.block} + static_cast<int16_t>(read_u16(f)))) {
        fail(m, "TZX jump out of range");
        return false;
      }
      return true;
    case TapeBlockKind::loop_start:
      ++d.idle_steps;
      if (d.in_loop) {
        fail(m, "nested TZX loop");
        return false;
      }
      d.in_loop = 1;
      d.loop_left = static_cast<uint16_t>(std::max<uint32_t>(read_u16(f), 1));
      d.loop_start = ++d.block;
      return true;
    case TapeBlockKind::loop_end:
      ++d.idle_steps;
      if (d.in_loop && d.loop_left > 1) {
        --d.loop_left;
        d.block = d.loop_start;
      } else {
        d.in_loop = 0;
        ++d.block;
      }
      return true;
    case TapeBlockKind::call: {
      ++d.idle_steps;
      if (d.in_call) {
        fail(m, "nested TZX call");
        return false;
      }
      if (read_u16(f) == 0) {
        ++d.block;
        return true;
      }
      d.in_call = 1;
      d.call_block = d.block;
      d.call_index = 0;
      if (!go_to(m, int64_t{d.block} + static_cast<int16_t>(read_u16(f + 2)))) {
        fail(m, "TZX call out of range");
        return false;
      }
      return true;
    }
    case TapeBlockKind::call_return: {
      ++d.idle_steps;
      if (!d.in_call) {
        ++d.block;
        return true;
      }
      const uint8_t* call = block_fields(m, blocks[d.call_block]);
      if (++d.call_index < read_u16(call)) {
        if (!go_to(m, int64_t{d.call_block} + static_cast<int16_t>(read_u16(call + 2 + 2 * d.call_index)))) {
          fail(m, "TZX call out of range");
          return false;
        }
      } else {
        d.in_call = 0;
        d.block = d.call_block + 1;
      }
      return true;
    }
    case TapeBlockKind::level:
      ++d.idle_steps;
      m.tape_in = f[4] != 0 ? 0 : 1;
      d.closed = 0;
      ++d.block;
      return true;
    case TapeBlockKind::pause:
      d.phase = PHASE_PAUSE;
      return true;
    default:
      break;
  }
  const bool empty = (block.kind == TapeBlockKind::turbo || block.kind == TapeBlockKind::pure_data) && block.data_size == 0;
  if (!empty) d.closed = 0;
  switch (block.kind) {
    case TapeBlockKind::standard: d.phase = PHASE_PILOT; break;
    // Turbo and pure data blocks without data play nothing but their pause.
    case TapeBlockKind::turbo: d.phase = block.data_size > 0 ? PHASE_PILOT : PHASE_PAUSE; break;
    case TapeBlockKind::pure_data: d.phase = block.data_size > 0 ? PHASE_PILOT : PHASE_PAUSE; break;
    case TapeBlockKind::tone: d.phase = PHASE_TONE; break;
    case TapeBlockKind::pulses: d.phase = PHASE_PULSES; break;
    case TapeBlockKind::direct: d.phase = PHASE_DIRECT; break;
    case TapeBlockKind::csw: d.phase = PHASE_CSW; break;
    case TapeBlockKind::generalized: d.phase = PHASE_GENERALIZED_PILOT; break;
    case TapeBlockKind::kansas: d.phase = PHASE_KANSAS_PILOT; break;
    default: d.phase = PHASE_PAUSE; break;
  }
  return true;
}

// Tape timings are T-states of the 48K's 3.5 MHz clock. The 128K's runs at 3.5469 MHz, so a
// pulse there lasts proportionally more of its T-states, as a real tape plays in real time; the
// fraction left over carries to the next pulse so that the tape does not drift.
int64_t machine_cycles(Machine& m, int64_t tape_cycles) {
  const int32_t clock = model_timing(m.model).clock_hz;
  if (clock == TIMING_48K.clock_hz) return tape_cycles;
  TapeDeck& d = deck(m);
  const int64_t scaled = tape_cycles * clock + d.clock_remainder;
  d.clock_remainder = scaled % TIMING_48K.clock_hz;
  return scaled / TIMING_48K.clock_hz;
}

}  // namespace

void tape_edge(Machine& m) {
  TapeDeck& d = deck(m);
  tape_edge_loop_forget(m);
  Pulse pulse;
  while (next_pulse(m, pulse)) {
    if (pulse.length <= 0) {  // no time, so no edge
      if (pulse.empty_still_flips) m.tape_in ^= 1;
      ++d.idle_steps;
      continue;
    }
    if (pulse.length < TAPE_MIN_PULSE) pulse.length = TAPE_MIN_PULSE;
    if (d.played_cycles + pulse.length > d.time_limit) {
      fail(m, "tape plays for more than an hour");
      return;
    }
    switch (pulse.level) {
      case Level::flip: m.tape_in ^= 1; break;
      case Level::keep: break;
      case Level::in_one: m.tape_in = 1; break;
      case Level::in_zero: m.tape_in = 0; break;
    }
    d.cycles_to_edge = machine_cycles(m, pulse.length);
    d.played_cycles += pulse.length;
    d.idle_steps = 0;
    return;
  }
}

void tape_insert(Machine& m, std::vector<uint8_t> bytes, bool tzx, InflateJobs* jobs) {
  TapeMedia& tape = media(m);
  tape.bytes = std::move(bytes);
  tape_index(tape, tzx, jobs);
  deck(m) = TapeDeck{};
  deck(m).loaded = 1;
  deck(m).auto_resume = 1;
  deck(m).time_limit = TAPE_TIME_LIMIT;
}

void tape_eject(Machine& m) {
  if (deck(m).playing) m.tape_in = 0;
  media(m) = TapeMedia{};
  deck(m) = TapeDeck{};
}

void tape_play(Machine& m) {
  TapeDeck& d = deck(m);
  if (!d.loaded) return;
  d.playing = 1;
  d.user_play = 0;
  d.auto_resume = 1;
  d.wait_for_quiet = 0;
  d.quiet_frames = 0;
  d.idle_steps = 0;
  tape_edge(m);
}

void tape_play_by_user(Machine& m) {
  TapeDeck& d = deck(m);
  if (!d.loaded || d.playing) return;
  d.after_typing = 0;
  tape_play(m);
  d.user_play = d.playing;
}

void tape_play_after_typing(Machine& m) {
  if (deck(m).loaded) deck(m).after_typing = 1;
}

void tape_stop_by_user(Machine& m) {
  TapeDeck& d = deck(m);
  if (d.after_typing) {
    d.after_typing = 0;
    key_script_clear(m);
  } else if (!d.playing) {
    return;
  }
  finish_stop(m);
  d.auto_resume = 1;
  d.wait_for_quiet = 1;
  d.quiet_frames = 0;
}

void tape_rewind(Machine& m) {
  TapeDeck& d = deck(m);
  if (!d.loaded) return;
  if (d.playing) m.tape_in = 0;
  const int64_t limit = d.time_limit;
  d = TapeDeck{};
  d.loaded = 1;
  d.auto_resume = 1;
  d.time_limit = limit;
}

bool tape_playing(Machine& m) { return deck(m).playing || deck(m).after_typing; }

bool tape_unpaced(Machine& m) {
  const TapeDeck& d = deck(m);
  return d.after_typing || (d.playing && d.quiet_frames < TAPE_QUIET_FRAMES);
}

int tape_progress_percent(Machine& m) {
  const TapeDeck& d = deck(m);
  const TapeMedia& tape = media(m);
  if (tape.bytes.empty()) return 100;
  uint64_t position = tape.bytes.size();
  if (d.block < tape.blocks.size()) {
    const TapeBlock& block = tape.blocks[d.block];
    position = block.file_offset;
    if (d.phase == PHASE_DATA) position = block.data_offset + d.counter / 8;
  }
  return static_cast<int>(std::min<uint64_t>(position * 100 / tape.bytes.size(), 100));
}

const char* tape_take_message(Machine& m) { return std::exchange(deck(m).message, nullptr); }

void tape_frame_end(Machine& m) {
  TapeDeck& d = deck(m);
  tape_edge_loop_forget(m);
  // A loader listening while keys are still queued: the ROM's own tape loader took over (the
  // 128's menu went straight to its Tape Loader), and what is left to type is not for it.
  if (d.after_typing && key_script_busy(m) && d.loader_reads >= TAPE_LOADER_READS) key_script_clear(m);
  if (d.after_typing && !key_script_busy(m)) {
    d.after_typing = 0;
    tape_play(m);
    return;
  }
  const bool loading = d.loader_reads >= TAPE_LOADER_READS && !d.stopped_in_frame;
  d.loader_reads = 0;
  d.stopped_in_frame = 0;
  if (!loading) {
    if (d.quiet_frames < UINT32_MAX) ++d.quiet_frames;
    if (d.quiet_frames >= TAPE_QUIET_FRAMES) d.wait_for_quiet = 0;
    return;
  }
  d.quiet_frames = 0;
  if (!d.playing && d.loaded && d.auto_resume && !d.wait_for_quiet) tape_play(m);
}

namespace {

// The register moved by one between two reads: a pair counted as a whole, or either half alone.
bool stepped_by_one(uint16_t before, uint16_t now) {
  auto one = [](unsigned difference, unsigned mask) {
    difference &= mask;
    return difference == 1 || difference == mask;
  };
  if (one(now - before, 0xFFFF)) return true;
  if (lo(now) == lo(before) && one(hi(now) - hi(before), 0xFF)) return true;
  return hi(now) == hi(before) && one(lo(now) - lo(before), 0xFF);
}

// A read site as the registers stand now. Set field by field: a copy of a whole site built on
// the stack is read back in words that straddle its parts, which stalls the processor's store
// forwarding at every read.
void note_site(TapeReadSite& site, const CpuState& cpu, bool counted) {
  site.pc = cpu.pc;
  site.bc = cpu.bc;
  site.de = cpu.de;
  site.hl = cpu.hl;
  site.ix = cpu.ix;
  site.iy = cpu.iy;
  site.counted = counted;
}

// The code right after the read masks the byte down to key bits only (AND n without bit 6, the
// tape input, or bit 5, where a rotate puts it), as a loop waiting for a key does.
bool masks_keys_only(Machine& m, uint16_t after_read) {
  constexpr uint8_t AND_N = 0xE6;
  constexpr int LOOK_AHEAD = 6;
  for (int i = 0; i < LOOK_AHEAD; ++i) {
    if (m.memory[static_cast<uint16_t>(after_read + i)] != AND_N) continue;
    return (m.memory[static_cast<uint16_t>(after_read + i + 1)] & 0x60) == 0;
  }
  return false;
}

}  // namespace

bool tape_port_read(Machine& m) {
  TapeDeck& d = deck(m);
  const CpuState& now = m.cpu;
  for (TapeReadSite& site : d.read_sites) {
    if (site.pc != now.pc) continue;
    // Only whether the frame's count reaches TAPE_LOADER_READS matters: past it, a site whose
    // last read counted goes on counting without a look.
    if (d.loader_reads >= TAPE_LOADER_READS && site.counted) {
      ++d.loader_reads;
      note_site(site, now, true);
      return true;
    }
    const bool counted = stepped_by_one(site.bc, now.bc) || stepped_by_one(site.de, now.de) ||
                         stepped_by_one(site.hl, now.hl) || stepped_by_one(site.ix, now.ix) ||
                         stepped_by_one(site.iy, now.iy);
    const bool loader = counted && !masks_keys_only(m, now.pc);
    if (loader) ++d.loader_reads;
    note_site(site, now, loader);
    return loader;
  }
  note_site(d.read_sites[d.next_site], now, false);
  d.next_site = static_cast<uint8_t>((d.next_site + 1) % TAPE_READ_SITES);
  return false;
}

void tape_port_reads_repeated(Machine& m, uint32_t count, bool counted) {
  TapeDeck& d = deck(m);
  if (counted) d.loader_reads += count;
  for (TapeReadSite& site : d.read_sites)
    if (site.pc == m.cpu.pc) note_site(site, m.cpu, counted);
  (m.cpu.pc < 0x4000 ? m.key_script.rom_reads : m.key_script.program_reads) += count;
}

void tape_run_until_stopped(Machine& m) {
  while (tape_playing(m)) run_frame(m, 1, nullptr);
}
