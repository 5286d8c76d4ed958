// Indexing a tape image: the TAP and TZX readers walk the file once, check every length against
// the bytes that are really there, and turn each block into an entry of the deck's block list.
// A malformed block ends the list with an error entry carrying its message.
#include <cstring>
#include <new>

#include "media/inflate.h"
#include "media/tape.h"
#include "media/tape_format.h"

namespace {

constexpr char MSG_FORMAT[] = "TZX format error";
constexpr char MSG_HARDWARE[] = "hardware not supported";

constexpr uint8_t FLAG_HEADER = 0x00;
constexpr uint16_t PAUSE_AFTER_HEADER_MS = 1000;
constexpr uint16_t PAUSE_AFTER_DATA_MS = 2500;
constexpr uint8_t COMPAT_DOES_NOT_RUN = 3;
constexpr uint8_t CSW_RLE = 1;
constexpr uint8_t CSW_Z_RLE = 2;

struct Indexer {
  const std::vector<uint8_t>& bytes;
  std::vector<TapeBlock>& blocks;
  std::vector<uint8_t>& inflated;
  InflateJobs* jobs;  // where a build without zlib looks up inflated data
  bool& needs_128k;

  void error(const char* message, uint64_t file_offset) {
    TapeBlock block;
    block.kind = TapeBlockKind::error;
    block.message = message;
    block.file_offset = static_cast<uint32_t>(file_offset);
    blocks.push_back(block);
  }
};

void index_tap(Indexer& x) {
  const std::vector<uint8_t>& bytes = x.bytes;
  const uint64_t total = bytes.size();
  uint64_t position = 0;
  // A length word is only read while more than two bytes remain, so even a zero-length block is
  // followed by at least one byte to stand as its flag byte; fewer trailing bytes are ignored.
  while (total - position > 2) {
    const uint32_t n = read_u16(bytes.data() + position);
    if (total - position - 2 < n) return x.error("tape file corrupt", position);
    TapeBlock block;
    block.kind = TapeBlockKind::standard;
    block.file_offset = static_cast<uint32_t>(position);
    block.offset = block.data_offset = static_cast<uint32_t>(position + 2);
    block.size = block.data_size = n;
    block.header_timings = bytes[position + 2] == FLAG_HEADER;
    block.pause_ms = block.header_timings ? PAUSE_AFTER_HEADER_MS : PAUSE_AFTER_DATA_MS;
    x.blocks.push_back(block);
    position += 2 + n;
  }
}

// A hardware-type block's entries are (type, id, compatibility). Type 0 is a computer; its ids
// 0-2 are the 48K family (16K, 48K / Plus, 48K Issue 1), 3 the 128K and 4 the grey +2 (the same
// machine to us), 5 and 6 the +2A and +3. Compatibility 0 runs, 1 runs and uses the machine's
// special hardware, 2 runs without it, 3 (and above) does not run.
constexpr uint8_t HARDWARE_COMPUTER = 0;
constexpr uint8_t ID_128K = 3;
constexpr uint8_t ID_PLUS_2 = 4;

struct HardwareVerdict {
  bool runs_on_48k = false;
  bool runs_on_128k = false;
};

HardwareVerdict hardware_verdict(const uint8_t* body, uint32_t count) {
  // The 48K: an entry for the 48K / Plus or the Issue 1 must say the tape runs, and one that says
  // it does not overrules any that came before it (the 16K's entries do not count).
  bool runs_48 = false, refused_48 = false;
  // The 128K: an entry for it (or the +2) that says the tape runs, or, with none, any entry for
  // the 48K family (the 128K runs 48K programs, and a tape that says it does not run on the 48K
  // is in practice a 128K program); an entry for it saying it does not run overrules everything.
  bool runs_128 = false, refused_128 = false, family_48 = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = body + 1 + 3 * i;
    if (entry[0] != HARDWARE_COMPUTER) continue;
    const uint8_t id = entry[1];
    const bool runs = entry[2] < COMPAT_DOES_NOT_RUN;
    if (id <= 2) family_48 = true;
    if ((id == 1 || id == 2) && !refused_48) {
      if (runs)
        runs_48 = true;
      else
        refused_48 = true;
    }
    if (id == ID_128K || id == ID_PLUS_2) {
      if (runs)
        runs_128 = true;
      else
        refused_128 = true;
    }
  }
  HardwareVerdict verdict;
  verdict.runs_on_48k = runs_48 && !refused_48;
  verdict.runs_on_128k = !refused_128 && (runs_128 || family_48);
  return verdict;
}

// Inflates a Z-RLE stream onto the end of x.inflated; returns a message on failure. Data still
// waiting to be inflated by the page leaves the block empty: that index is only looked at for
// the jobs it notes (see tape_load).
const char* inflate_csw(Indexer& x, const uint8_t* data, uint32_t size, uint32_t& out_offset, uint32_t& out_size) {
  out_offset = static_cast<uint32_t>(x.inflated.size());
  out_size = 0;
  Inflated result = Inflated::ok;
  try {
    result = inflate_data(InflateFormat::zlib, data, size, TAPE_MAX_INFLATED, x.inflated, x.jobs);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
  switch (result) {
    case Inflated::ok: break;
    case Inflated::waiting: return nullptr;
    case Inflated::damaged: return "CSW data damaged in TZX file";  // a bad stream, or one that ends too soon
    case Inflated::too_large: return "CSW data too large in TZX file";
    case Inflated::unavailable: return "compressed CSW recordings cannot be played here";
  }
  out_size = static_cast<uint32_t>(x.inflated.size() - out_offset);
  return nullptr;
}

// One generalized data block's tables: every symbol the streams name must be in its table.
const char* check_generalized(const uint8_t* body, const GeneralizedLayout& g) {
  for (uint32_t i = 0; i < g.totp; ++i)
    if (body[g.prle + 3 * i] >= g.asp) return "generalized data symbol out of range in TZX file";
  if (g.totd > 0 && (g.asd & (g.asd - 1)) != 0) {  // not a power of two: some codes are unused
    for (uint32_t i = 0; i < g.totd; ++i)
      if (generalized_symbol(body, g, i) >= g.asd) return "generalized data symbol out of range in TZX file";
  }
  return nullptr;
}

// A block of `fields` bytes of fields and then its data, whose length is the 24-bit number at
// length_at and whose pause (ms) is at pause_at: sets where the data lies, the pause and the
// block's size; false when the fields or the data run past the file's end (r bytes left).
bool data_after_fields(TapeBlock& block, const uint8_t* body, uint64_t r, uint32_t fields, uint32_t length_at,
                       uint32_t pause_at, uint64_t& size) {
  if (r < fields) return false;
  const uint32_t n = read_u24(body + length_at);
  if (r < fields + uint64_t{n}) return false;
  block.pause_ms = static_cast<uint16_t>(read_u16(body + pause_at));
  block.data_offset = block.offset + fields;
  block.data_size = n;
  size = fields + uint64_t{n};
  return true;
}

void index_tzx(Indexer& x) {
  const std::vector<uint8_t>& bytes = x.bytes;
  const uint64_t total = bytes.size();
  if (total == 0) return;
  if (bytes[0] != 'Z') return x.error("invalid TZX file", 0);
  uint64_t position = 0;
  while (position < total) {
    const uint8_t id = bytes[position];
    const uint8_t* body = bytes.data() + position + 1;
    const uint64_t r = total - position - 1;  // bytes after the ID byte
    uint64_t size = 0;                        // body length, to step over
    TapeBlock block;
    block.kind = TapeBlockKind::skip;
    block.file_offset = static_cast<uint32_t>(position);
    block.offset = static_cast<uint32_t>(position + 1);
    auto fail = [&](const char* message) { x.error(message, position); };

    switch (id) {
      case 0x10: {  // standard speed data
        if (r < 4) return fail(MSG_FORMAT);
        const uint32_t n = read_u16(body + 2);
        if (r < 4 + uint64_t{n}) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::standard;
        block.pause_ms = static_cast<uint16_t>(read_u16(body));
        block.data_offset = block.offset + 4;
        block.data_size = n;
        // An empty block has no flag byte; it is not a header, so it gets the data pilot.
        block.header_timings = n > 0 && body[4] == FLAG_HEADER;
        size = 4 + uint64_t{n};
        break;
      }
      case 0x11:  // turbo speed data
        if (!data_after_fields(block, body, r, 18, 15, 13, size)) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::turbo;
        break;
      case 0x12:  // pure tone
        if (r < 4) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::tone;
        size = 4;
        break;
      case 0x13: {  // pulse sequence
        if (r < 1) return fail(MSG_FORMAT);
        size = 1 + 2 * uint64_t{body[0]};
        if (r < size) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::pulses;
        break;
      }
      case 0x14:  // pure data: no pilot, no sync, only the bits
        if (!data_after_fields(block, body, r, 10, 7, 5, size)) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::pure_data;
        break;
      case 0x15:  // direct recording: one level per sample
        if (!data_after_fields(block, body, r, 8, 5, 2, size)) return fail(MSG_FORMAT);
        if (read_u16(body) == 0 && block.data_size > 0)
          return fail("direct recording of 0 T-states per sample in TZX file");
        block.kind = TapeBlockKind::direct;
        break;
      case 0x18: {  // CSW recording
        if (r < 14) return fail(MSG_FORMAT);
        const uint64_t length = read_u32(body);
        if (length < 10 || r < 4 + length) return fail(MSG_FORMAT);
        if (read_u24(body + 6) == 0) return fail("CSW sample rate of 0 in TZX file");
        const uint8_t compression = body[9];
        const uint32_t stored = static_cast<uint32_t>(length - 10);
        block.kind = TapeBlockKind::csw;
        block.pause_ms = static_cast<uint16_t>(read_u16(body + 4));
        if (compression == CSW_RLE) {
          block.data_offset = block.offset + 14;
          block.data_size = stored;
        } else if (compression == CSW_Z_RLE) {
          block.inflated = true;
          if (const char* message = inflate_csw(x, body + 14, stored, block.data_offset, block.data_size))
            return fail(message);
        } else {
          return fail("unknown CSW compression in TZX file");
        }
        size = 4 + length;
        break;
      }
      case 0x19: {  // generalized data
        GeneralizedLayout layout;
        if (!generalized_layout(body, r, layout)) return fail(MSG_FORMAT);
        if (const char* message = check_generalized(body, layout)) return fail(message);
        block.kind = TapeBlockKind::generalized;
        block.pause_ms = layout.pause_ms;
        size = 4 + uint64_t{read_u32(body)};
        break;
      }
      case 0x20: {  // pause, or stop the tape
        if (r < 2) return fail(MSG_FORMAT);
        block.pause_ms = static_cast<uint16_t>(read_u16(body));
        block.kind = block.pause_ms == 0 ? TapeBlockKind::stop : TapeBlockKind::pause;
        size = 2;
        break;
      }
      case 0x21:    // group start
      case 0x30: {  // text description
        if (r < 1 || r < 1 + uint64_t{body[0]}) return fail(MSG_FORMAT);
        size = 1 + uint64_t{body[0]};
        break;
      }
      case 0x22:  // group end
      case 0x25:  // loop end
      case 0x27:  // return from a call
        block.kind = id == 0x25 ? TapeBlockKind::loop_end : id == 0x27 ? TapeBlockKind::call_return : TapeBlockKind::skip;
        size = 0;
        break;
      case 0x23:  // jump, relative, in blocks
      case 0x24:  // loop start: repetitions
        if (r < 2) return fail(MSG_FORMAT);
        block.kind = id == 0x23 ? TapeBlockKind::jump : TapeBlockKind::loop_start;
        size = 2;
        break;
      case 0x26: {  // call sequence
        if (r < 2) return fail(MSG_FORMAT);
        size = 2 + 2 * uint64_t{read_u16(body)};
        if (r < size) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::call;
        break;
      }
      case 0x28:    // select block: offered choices; the tape plays on with the next block
      case 0x32: {  // archive info
        if (r < 2) return fail(MSG_FORMAT);
        size = 2 + uint64_t{read_u16(body)};
        if (r < size) return fail(MSG_FORMAT);
        break;
      }
      case 0x2A:  // stop the tape if in 48K mode: this is always a 48K machine
        block.kind = TapeBlockKind::stop;
        // Its length word (always 0) may be missing at the very end of a file.
        size = r < 4 ? r : 4 + uint64_t{read_u32(body)};
        if (size > r) return fail(MSG_FORMAT);
        break;
      case 0x2B: {  // set signal level
        if (r < 5) return fail(MSG_FORMAT);
        const uint64_t length = read_u32(body);
        if (length < 1 || r < 4 + length) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::level;
        size = 4 + length;
        break;
      }
      case 0x31: {  // message: shown time, then the text
        if (r < 2 || r < 2 + uint64_t{body[1]}) return fail(MSG_FORMAT);
        size = 2 + uint64_t{body[1]};
        break;
      }
      case 0x33: {  // hardware type
        if (r < 1) return fail(MSG_FORMAT);
        const uint32_t count = body[0];
        if (count == 0) return fail(MSG_HARDWARE);
        if (r < 1 + 3 * uint64_t{count}) return fail(MSG_FORMAT);
        // A tape that runs on the 48K plays on either machine. One that runs on the 128K only
        // marks the tape as needing it; the block then stops a 48K machine when it is reached.
        const HardwareVerdict verdict = hardware_verdict(body, count);
        if (!verdict.runs_on_48k && !verdict.runs_on_128k) return fail(MSG_HARDWARE);
        if (!verdict.runs_on_48k) {
          block.kind = TapeBlockKind::only_128k;
          x.needs_128k = true;
        }
        size = 1 + 3 * uint64_t{count};
        break;
      }
      case 0x34:  // emulation info: eight bytes of settings for other emulators
        if (r < 8) return fail(MSG_FORMAT);
        size = 8;
        break;
      case 0x35: {  // custom info
        if (r < 20) return fail(MSG_FORMAT);
        size = 20 + uint64_t{read_u32(body + 16)};
        if (r < size) return fail(MSG_FORMAT);
        break;
      }
      case 0x40: {  // a snapshot on the tape: not for this deck
        if (r < 4) return fail(MSG_FORMAT);
        size = 4 + uint64_t{read_u24(body + 1)};
        if (r < size) return fail(MSG_FORMAT);
        break;
      }
      case 0x4B: {  // Kansas City standard
        if (r < 16) return fail(MSG_FORMAT);
        const uint64_t length = read_u32(body);
        if (length < 12 || r < 4 + length) return fail(MSG_FORMAT);
        block.kind = TapeBlockKind::kansas;
        block.pause_ms = static_cast<uint16_t>(read_u16(body + 4));
        block.data_offset = block.offset + 16;
        block.data_size = static_cast<uint32_t>(length - 12);
        size = 4 + length;
        break;
      }
      case 0x5A: {  // file header, also accepted where two images were joined
        if (r < 9) return fail(MSG_FORMAT);
        if (std::memcmp(body, "XTape!", 6) != 0 || body[6] != 0x1A || body[7] != 1)
          return fail("TZX signature or version number invalid");
        size = 9;
        break;
      }
      default:
        // Blocks of later versions begin with their length, so that older readers can step over.
        if (r < 4) return fail("unknown block in TZX file");
        size = 4 + uint64_t{read_u32(body)};
        if (r < size) return fail("unknown block in TZX file");
        break;
    }
    block.size = static_cast<uint32_t>(size);
    x.blocks.push_back(block);
    position += 1 + size;
  }
}

}  // namespace

void tape_index(TapeMedia& tape, bool tzx, InflateJobs* jobs) {
  tape.blocks.clear();
  tape.inflated.clear();
  tape.needs_128k = false;
  Indexer x{tape.bytes, tape.blocks, tape.inflated, jobs, tape.needs_128k};
  if (tzx)
    index_tzx(x);
  else
    index_tap(x);
  tape.last_significant = 0;
  for (uint32_t i = 0; i < tape.blocks.size(); ++i)
    if (tape.blocks[i].kind != TapeBlockKind::skip) tape.last_significant = i;
}

bool tape_needs_128k(const TapeMedia& tape) { return tape.needs_128k; }
