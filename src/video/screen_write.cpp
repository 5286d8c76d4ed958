#include "video/screen_write.h"

#include "machine/model.h"
#include "machine/paging.h"
#include "video/beam.h"
#include "video/video_state.h"

namespace {

constexpr int BITMAP_BYTES = 6144;
constexpr int SCREEN_BYTES = 6912;
constexpr int LEFT_CELLS = DISPLAY_LEFT / 8;

// The offset of address in the screen the ULA shows (bitmap, then attributes), or -1. On the
// 128K the shown screen is bank 5 (at 0x4000, and at 0xC000 when paged there) or bank 7 (at
// 0xC000 when paged there).
int shown_screen_offset(const Machine& m, uint16_t address) {
  int bank;
  int offset;
  if (address >= 0x4000 && address < 0x8000) {
    bank = 5;
    offset = address - 0x4000;
  } else if (address >= 0xC000 && m.model == Model::Spectrum128) {
    bank = m.paging.latch & PAGING_BANK;
    offset = address - 0xC000;
  } else {
    return -1;
  }
  const int shown = m.model == Model::Spectrum128 && (m.paging.latch & PAGING_SHADOW_SCREEN) ? 7 : 5;
  return bank == shown && offset < SCREEN_BYTES ? offset : -1;
}

}  // namespace

bool screen_write_needs_drawing(const Machine& m, uint16_t address, int32_t now) {
  const int32_t next = m.video.beam_next_t;
  if (now <= next) return false;  // nothing taken since the last run
  // The plain drawing, kept to check the quick one against, draws before every such write.
  if (m.video.reference_drawing) return true;
  const int offset = shown_screen_offset(m, address);
  if (offset < 0) return false;
  const auto taken_since = [&](int y, int column) {
    const int32_t t = beam_cell_t(m, DISPLAY_TOP + y, LEFT_CELLS + column);
    return t >= next && t < now;
  };
  if (offset < BITMAP_BYTES) {
    // The bitmap's thirds, character rows and pixel lines interleave in the address.
    const int y = ((offset >> 8) & 0x07) | ((offset >> 2) & 0x38) | ((offset >> 5) & 0xC0);
    return taken_since(y, offset & 31);
  }
  // An attribute colours the cell on eight pixel lines, taken a line's T-states apart: the one
  // to look at is the first taken at or after the last drawn cell.
  const int row = (offset - BITMAP_BYTES) / 32, column = offset & 31;
  const int32_t first = beam_cell_t(m, DISPLAY_TOP + row * 8, LEFT_CELLS + column);
  const int32_t line = model_timing(m.model).line_cycles;
  const int32_t later = next <= first ? 0 : (next - first + line - 1) / line;
  return later < 8 && first + later * line < now;
}
