// Fuzz target: TZX tapes built from the blocks beyond standard encoding. The input is cut into
// pieces; each piece's first byte picks a block ID (direct recording, CSW, generalized data,
// jumps, loops, calls, select, signal level, messages, archive info, snapshots, Kansas City,
// unknown IDs with a length) and the rest is that block's body, so that most inputs reach the
// deck's walker rather than the first length check.
#include <iterator>
#include <vector>

#include "tape_harness.h"

namespace {

constexpr uint8_t IDS[] = {0x15, 0x18, 0x19, 0x19, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2B,
                           0x31, 0x32, 0x40, 0x4B, 0x12, 0x13, 0x14, 0x20, 0x2A, 0x5A, 0x77};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tape_harness_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> tape{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  // Pieces: [selector][length][length bytes of body], until the input runs out.
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t id = IDS[data[i] % std::size(IDS)];
    const size_t length = data[i + 1];
    i += 2;
    const size_t take = length < size - i ? length : size - i;
    tape.push_back(id);
    // Blocks whose body starts with a 32-bit length get a true one, so that their tables and
    // streams are what the fuzzer varies.
    if (id == 0x18 || id == 0x19 || id == 0x4B || id == 0x77) {
      const uint32_t n = static_cast<uint32_t>(take);
      for (int b = 0; b < 4; ++b) tape.push_back(static_cast<uint8_t>(n >> (8 * b)));
    }
    tape.insert(tape.end(), data + i, data + i + take);
    i += take;
  }
  tape_harness_play(true, tape.data(), tape.size());
  return 0;
}
