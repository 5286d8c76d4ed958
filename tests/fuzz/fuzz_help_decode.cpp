// Fuzz target: the help picture's run-length decoder on any stream, into an output of any
// capacity up to the framebuffer's. It must stop at the capacity and at the stream's end.
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the capacity; the rest is the stream.
  constexpr size_t FRAME_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
  const size_t capacity = ((data[0] | (data[1] << 8)) * 37u) % (FRAME_PIXELS + 1);
  // Exactly capacity bytes on the heap, so that one byte too many is caught.
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity + (capacity == 0)]);
  const size_t written = help_decode(data + 2, size - 2, out.get(), capacity);
  FUZZ_CHECK(written <= capacity);
  // Each stream byte draws at most 224 pixels.
  FUZZ_CHECK(written <= (size - 2) * 224);
  return 0;
}
