// The media loaders' share of the machine-state block.
#pragma once
#include <cstdint>

struct MediaState {
  int32_t tape_pause_pending;       // T-states of silence owed after the last block
  uint8_t snapshot_scratch[65536];  // compressed snapshot data before unpacking
};
