// Working out a tape loader's edge-waiting loop from its code: the one path of at most a few
// whitelisted instructions from just after a port read back to it, what varies from pass to
// pass (the counter and the flags its step sets), what a pass reads first, and its bus cycles.
#pragma once
#include <cstdint>

#include "media/media_state.h"

struct Machine;

inline constexpr uint8_t EDGE_LOOP_NO_COUNTER = 0xFF;  // EdgeLoop::counter of a loop that counts nothing
inline constexpr uint8_t EDGE_LOOP_REG_A = 7;          // register numbers as in an opcode: 0 B ... 5 L, 7 A
constexpr uint8_t edge_loop_reg_bit(unsigned r) { return static_cast<uint8_t>(1u << r); }

// Fills loop for the read that ends at head (a port read of port); loop.skippable says whether
// it is a loop that may be run forward.
void edge_loop_decode(const Machine& m, uint16_t head, uint16_t port, EdgeLoop& loop);
