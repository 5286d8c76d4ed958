// .scr screen files: a plain copy of the 6912 bytes of display memory (pixels, then attributes).
#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "media/media.h"
#include "video/renderer.h"

namespace {
constexpr uint32_t DISPLAY_START = 0x4000;
}  // namespace

LoadResult screen_load_bytes(Machine& m, const uint8_t* data, size_t size) {
  // A short file replaces only what it holds; a long one gives only its first 6912 bytes.
  const size_t taken = std::min<size_t>(size, SCREEN_FILE_SIZE);
  if (taken > 0) std::memcpy(m.memory + DISPLAY_START, data, taken);
  fill_border_lines(m, m.border_colour);
  render_screen(m);
  LoadResult result = LoadResult::ok();
  result.show_screen = true;
  return result;
}

std::vector<uint8_t> screen_save_bytes(const Machine& m) {
  return std::vector<uint8_t>(m.memory + DISPLAY_START, m.memory + DISPLAY_START + SCREEN_FILE_SIZE);
}
