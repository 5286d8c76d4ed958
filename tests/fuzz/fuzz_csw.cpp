// Fuzz target: CSW recordings inside a TZX tape. The first input byte picks plain or compressed
// data and the sample rate; the rest is the pulse data, stored as it is or compressed by zlib
// (and sometimes damaged after compressing), so that both the inflater and the pulse walker see
// hostile data.
#include <zlib.h>

#include <vector>

#include "tape_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tape_harness_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> pulses(data + 1, data + size);
  std::vector<uint8_t> stored = pulses;
  const bool compressed = mode & 1;
  if (compressed && (mode & 2)) {
    uLongf packed = compressBound(static_cast<uLong>(pulses.size()));
    stored.resize(packed);
    if (compress(stored.data(), &packed, pulses.data(), static_cast<uLong>(pulses.size())) != Z_OK) return 0;
    stored.resize(packed);
    if ((mode & 4) && !stored.empty()) stored[(mode >> 3) % stored.size()] ^= 0x40;  // damage it
  }
  // Rates from 0 (refused) to well above anything real.
  static constexpr uint32_t RATES[] = {0, 1, 22050, 44100, 3500000, 0xFFFFFF, 6000, 37};
  const uint32_t rate = RATES[(mode >> 5) & 7];
  std::vector<uint8_t> tape{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20, 0x18};
  const uint32_t length = static_cast<uint32_t>(10 + stored.size());
  for (int b = 0; b < 4; ++b) tape.push_back(static_cast<uint8_t>(length >> (8 * b)));
  tape.push_back(100);  // pause
  tape.push_back(0);
  for (int b = 0; b < 3; ++b) tape.push_back(static_cast<uint8_t>(rate >> (8 * b)));
  tape.push_back(compressed ? 2 : 1);
  for (int b = 0; b < 4; ++b) tape.push_back(0);  // stored pulse count: not relied on
  tape.insert(tape.end(), stored.begin(), stored.end());
  tape_harness_play(true, tape.data(), tape.size());
  return 0;
}
