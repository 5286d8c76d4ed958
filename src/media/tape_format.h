// Reading the fields of tape blocks: little-endian numbers, and the layout of a TZX generalized
// data block (its symbol tables and streams), shared by the indexer and the deck.
#pragma once
#include <cstdint>

inline uint32_t read_u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t read_u24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
inline uint32_t read_u32(const uint8_t* p) { return read_u24(p) | (static_cast<uint32_t>(p[3]) << 24); }

// Offsets count from the first byte after the block's ID.
struct GeneralizedLayout {
  uint16_t pause_ms = 0;
  uint32_t totp = 0;       // pilot and sync symbols played (with repetitions, as PRLE entries)
  uint32_t npp = 0;        // pulses per pilot symbol, at most
  uint32_t asp = 0;        // pilot symbols in the table (a stored 0 means 256)
  uint32_t totd = 0;       // data symbols in the stream
  uint32_t npd = 0;        // pulses per data symbol, at most
  uint32_t asd = 0;        // data symbols in the table (a stored 0 means 256)
  uint32_t bits = 0;       // bits per data symbol: enough to number asd symbols
  uint64_t pilot_table = 0;
  uint64_t prle = 0;       // pilot stream: symbol byte, 16-bit repetitions
  uint64_t data_table = 0;
  uint64_t stream = 0;     // data stream, symbols of `bits` bits, most significant first
};

// Reads the layout of the block whose body (available bytes after the ID) is given; false when
// the block is shorter than its fields or its tables and streams say.
inline bool generalized_layout(const uint8_t* body, uint64_t available, GeneralizedLayout& g) {
  if (available < 18) return false;
  const uint64_t length = read_u32(body);
  if (length < 14 || available < 4 + length) return false;
  g.pause_ms = static_cast<uint16_t>(read_u16(body + 4));
  g.totp = read_u32(body + 6);
  g.npp = body[10];
  g.asp = body[11] == 0 ? 256 : body[11];
  g.totd = read_u32(body + 12);
  g.npd = body[16];
  g.asd = body[17] == 0 ? 256 : body[17];
  g.bits = 0;
  while ((1u << g.bits) < g.asd) ++g.bits;
  g.pilot_table = 18;
  const uint64_t pilot_table_size = g.totp > 0 ? (2 * uint64_t{g.npp} + 1) * g.asp : 0;
  g.prle = g.pilot_table + pilot_table_size;
  g.data_table = g.prle + 3 * uint64_t{g.totp};
  const uint64_t data_table_size = g.totd > 0 ? (2 * uint64_t{g.npd} + 1) * g.asd : 0;
  g.stream = g.data_table + data_table_size;
  const uint64_t stream_size = (uint64_t{g.bits} * g.totd + 7) / 8;
  return g.stream + stream_size <= 4 + length;
}

// Data symbol i of the stream.
inline uint32_t generalized_symbol(const uint8_t* body, const GeneralizedLayout& g, uint32_t i) {
  uint32_t symbol = 0;
  const uint64_t first = uint64_t{i} * g.bits;
  for (uint32_t b = 0; b < g.bits; ++b) {
    const uint64_t bit = first + b;
    symbol = (symbol << 1) | ((body[g.stream + bit / 8] >> (7 - bit % 8)) & 1);
  }
  return symbol;
}
