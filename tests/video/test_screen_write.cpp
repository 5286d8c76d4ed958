// Which writes to the shown screen need the picture drawn up to them before they land: only those
// to a byte whose cell the ULA took between the beam's last drawn cell and the write.
#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "machine/paging.h"
#include "video/beam.h"
#include "video/screen_write.h"

namespace {

// The 48K's paper cell k of display row y is taken (its bitmap byte fetched) at
// 14,338 + 224y + 8(k/2) + 2(k%2); the 128K's at 14,364 + 228y + the same.
TEST(ScreenWrite, OnlyBytesTakenSinceTheLastDrawnCellNeedDrawing) {
  struct Case {
    Model model;
    uint8_t latch;      // 128K paging
    int32_t drawn_to;   // the picture drawn for the cells taken before this
    uint16_t address;
    int32_t now;        // where the write lands
    bool expected;
    const char* what;
  };
  const Case cases[] = {
      {Model::Spectrum48, 0, 14000, 0x4000, 14400, true, "row 0 cell 0 taken at 14338, in the window"},
      {Model::Spectrum48, 0, 14400, 0x4000, 14500, false, "taken before the drawn cells: drawn already"},
      {Model::Spectrum48, 0, 14000, 0x4000, 14338, false, "taken at the write's own T-state: not yet"},
      {Model::Spectrum48, 0, 14000, 0x4000, 14339, true, "taken one T-state before the write"},
      {Model::Spectrum48, 0, 14000, 0x4001, 14340, false, "cell 1 is taken at 14340"},
      {Model::Spectrum48, 0, 14000, 0x4100, 14400, false, "pixel line 1 is taken a line later"},
      {Model::Spectrum48, 0, 14000, 0x4020, 14338 + 8 * 224, false, "0x4020 is display row 8: not taken yet"},
      {Model::Spectrum48, 0, 14000, 0x4020, 14339 + 8 * 224, true, "row 8 cell 0 taken by then"},
      {Model::Spectrum48, 0, 14000, 0x4800, 14339 + 64 * 224, true, "the second third starts at row 64"},
      {Model::Spectrum48, 0, 14400, 0x5800, 14338 + 224, false, "the attribute's line 1 not yet taken"},
      {Model::Spectrum48, 0, 14400, 0x5800, 14339 + 224, true, "the attribute's line 1 taken"},
      {Model::Spectrum48, 0, 14400 + 7 * 224, 0x5800, 20000, false, "all eight lines drawn"},
      {Model::Spectrum48, 0, 14000, 0x5B00, 40000, false, "past the attributes: not the screen"},
      {Model::Spectrum48, 0, 14000, 0x4000, 13000, false, "nothing taken since the drawn cells"},
      {Model::Spectrum128, 0x00, 14000, 0x4000, 14365, true, "bank 5 shown"},
      {Model::Spectrum128, 0x08, 14000, 0x4000, 14365, false, "bank 7 shown: bank 5 is not"},
      {Model::Spectrum128, 0x0F, 14000, 0xC000, 14365, true, "bank 7 shown and paged in"},
      {Model::Spectrum128, 0x07, 14000, 0xC000, 14365, false, "bank 7 paged in but bank 5 shown"},
      {Model::Spectrum128, 0x05, 14000, 0xC000, 14365, true, "bank 5 paged in at the top too"},
      {Model::Spectrum128, 0x0D, 14000, 0xC000, 14365, false, "bank 5 at the top, bank 7 shown"},
  };
  auto m = std::make_unique<Machine>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine_set_model(*m, c.model);
    if (c.model == Model::Spectrum128) paging_set(*m, c.latch);
    beam_frame_start(*m, true);
    beam_draw_until(*m, c.drawn_to);
    EXPECT_EQ(screen_write_needs_drawing(*m, c.address, c.now), c.expected);
  }
}

}  // namespace
