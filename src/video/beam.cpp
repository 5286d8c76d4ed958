// The picture drawn as the beam passes (see beam.h).
//
// Times, for a model with lines of L T-states whose first display line is D and whose first
// contended T-state is C: paper pixel x of display row y is placed at P + L*y + x/2, with
// P = D*L (14,336 on the 48K, 14,364 on the 128K); framebuffer row r is display row r - 24 and
// its cell j starts at P + L*(r - 24) + 4*(j - 4).
// - The ULA fetches a line's bitmap and attribute bytes in 8-T groups from C + 3: cell 2k's
//   bitmap at +8k, its attribute at +8k+1, cell 2k+1's at +8k+2 and +8k+3. A paper cell shows a
//   write that lands by its bitmap fetch.
// - The border is taken in 4-T units. An OUT finishing at C+4..C+7 (48K 14,339-14,342, 128K
//   14,365-14,368) changes it exactly at the first paper column, so an OUT finishing at T shows
//   from the cell starting at 4*floor((T - b)/4), b = C + 4 - P (3 on the 48K, 1 on the 128K):
//   the cell starting at B takes the colour that stands at B + b + 3.
#include "video/beam.h"

#include <algorithm>
#include <cstring>

#include "machine/model.h"
#include "video/beam_reference.h"
#include "video/renderer.h"
#include "video/video_state.h"

namespace {

constexpr int CELLS = SCREEN_CELLS;
constexpr int LEFT_CELLS = DISPLAY_LEFT / 8;
constexpr int PAPER_CELLS = 32;
constexpr int DISPLAY_ROWS = 192;

struct BeamTiming {
  int32_t line;          // T-states a line
  int32_t first_row;     // where framebuffer row 0's paper column 0 would be
  int32_t border_delay;  // b above
  int32_t fetch_offset;  // first bitmap fetch after the paper's start (C + 3 - P)
};

constexpr BeamTiming beam_timing(const Timing& t) {
  const int32_t paper = t.first_display_line * t.line_cycles;
  return {t.line_cycles, paper - DISPLAY_TOP * t.line_cycles, t.first_contended + 4 - paper,
          t.first_contended + 3 - paper};
}

constexpr BeamTiming BEAM_48K = beam_timing(TIMING_48K);
constexpr BeamTiming BEAM_128K = beam_timing(TIMING_128K);
static_assert(BEAM_48K.border_delay == 3 && BEAM_48K.fetch_offset == 2);
static_assert(BEAM_128K.border_delay == 1 && BEAM_128K.fetch_offset == 0);

// Each cell's T-state after its row's paper column 0 (from the rules above), in a row of border
// only and in a row with paper.
struct CellTimes {
  int16_t border_row[CELLS];
  int16_t paper_row[CELLS];
};

constexpr CellTimes cell_times(const BeamTiming& b) {
  CellTimes times{};
  for (int j = 0; j < CELLS; ++j) {
    const int k = j - LEFT_CELLS;
    times.border_row[j] = static_cast<int16_t>(4 * k + b.border_delay + 3);
    times.paper_row[j] = static_cast<int16_t>(k >= 0 && k < PAPER_CELLS ? b.fetch_offset + 8 * (k / 2) + 2 * (k % 2)
                                                                         : times.border_row[j]);
  }
  return times;
}

constexpr CellTimes CELL_TIMES_48K = cell_times(BEAM_48K);
constexpr CellTimes CELL_TIMES_128K = cell_times(BEAM_128K);
static_assert(CELL_TIMES_48K.paper_row[LEFT_CELLS - 1] == 2 && CELL_TIMES_48K.paper_row[LEFT_CELLS] == 2);
static_assert(CELL_TIMES_48K.paper_row[LEFT_CELLS + 1] == 4 && CELL_TIMES_48K.paper_row[LEFT_CELLS + 2] == 10);
static_assert(CELL_TIMES_48K.paper_row[LEFT_CELLS + PAPER_CELLS] == 134 && CELL_TIMES_48K.border_row[0] == -10);
static_assert(CELL_TIMES_128K.paper_row[LEFT_CELLS] == 0 && CELL_TIMES_128K.border_row[LEFT_CELLS] == 4);

const BeamTiming& timing_of(const Machine& m) { return m.model == Model::Spectrum128 ? BEAM_128K : BEAM_48K; }

bool paper_row(int row) { return row >= DISPLAY_TOP && row < DISPLAY_TOP + DISPLAY_ROWS; }

// Cells of a row taken before rel T-states after its paper column 0, counting every cell as
// border: cell j is taken at 4*(j - 4) + b + 3.
int border_cells_before(const BeamTiming& b, int32_t rel) {
  const int32_t v = rel - b.border_delay + 4 * LEFT_CELLS - 3;  // > 4j for each cell taken
  if (v <= 0) return 0;
  return static_cast<int>(std::min<int32_t>((v + 3) / 4, CELLS));
}

// Paper cells taken before rel: cell k's bitmap comes at a + 8*(k/2) + 2*(k%2).
int paper_cells_before(const BeamTiming& b, int32_t rel) {
  const int32_t u = rel - b.fetch_offset - 1;  // >= the fetch T of each cell taken
  if (u < 0) return 0;
  const int32_t even = std::min<int32_t>(u / 8 + 1, PAPER_CELLS / 2);
  const int32_t odd = u < 2 ? 0 : std::min<int32_t>((u - 2) / 8 + 1, PAPER_CELLS / 2);
  return static_cast<int>(even + odd);
}

int cells_before(const BeamTiming& b, int row, int32_t rel) {
  const int border = border_cells_before(b, rel);
  if (!paper_row(row) || border < LEFT_CELLS) return border;
  const int paper = paper_cells_before(b, rel);
  if (paper < PAPER_CELLS) return LEFT_CELLS + paper;
  return std::max(border, LEFT_CELLS + PAPER_CELLS);
}

int32_t row_paper_t(const BeamTiming& b, int row) { return b.first_row + row * b.line; }

// Draws cells first..end-1 of a framebuffer row, leaving alone those that already show what the
// ULA takes for them now.
void draw_cells(Machine& m, int row, int first, int end) {
  uint8_t* line = m.video.framebuffer + row * SCREEN_WIDTH;
  DrawnCells drawn{m.video.drawn_bitmap[row], m.video.drawn_colours[row]};
  if (!paper_row(row)) {
    render_changed_border(m.border_colour, first, end, line, drawn);
    return;
  }
  int j = first;
  if (j < LEFT_CELLS) {
    const int stop = std::min(end, LEFT_CELLS);
    render_changed_border(m.border_colour, j, stop, line, drawn);
    j = stop;
  }
  if (j < end && j < LEFT_CELLS + PAPER_CELLS) {
    const int stop = std::min(end, LEFT_CELLS + PAPER_CELLS);
    render_changed_cells(m, row - DISPLAY_TOP, j - LEFT_CELLS, stop - LEFT_CELLS, line + DISPLAY_LEFT,
                         {drawn.bitmap + LEFT_CELLS, drawn.colours + LEFT_CELLS});
    j = stop;
  }
  if (j < end) render_changed_border(m.border_colour, j, end, line, drawn);
}

}  // namespace

int32_t beam_cell_t(const Machine& m, int row, int cell) {
  const BeamTiming& b = timing_of(m);
  const CellTimes& times = m.model == Model::Spectrum128 ? CELL_TIMES_128K : CELL_TIMES_48K;
  return row_paper_t(b, row) + (paper_row(row) ? times.paper_row : times.border_row)[cell];
}

void beam_frame_start(Machine& m, bool drawing) {
  VideoState& v = m.video;
  v.beam_row = drawing ? 0 : SCREEN_HEIGHT;
  v.beam_cell = 0;
  v.beam_next_t = drawing ? beam_cell_t(m, 0, 0) : INT32_MAX;
}

void beam_draw_until(Machine& m, int32_t now) {
  VideoState& v = m.video;
  const BeamTiming& b = timing_of(m);
  int row = v.beam_row;
  int cell = v.beam_cell;
  while (row < SCREEN_HEIGHT) {
    const int end = cells_before(b, row, now - row_paper_t(b, row));
    if (end > cell) {
      if (v.reference_drawing) [[unlikely]]
        beam_draw_cells_reference(m, row, cell, end);
      else
        draw_cells(m, row, cell, end);
    }
    if (end < CELLS) {
      cell = std::max(cell, end);
      break;
    }
    ++row;
    cell = 0;
  }
  v.beam_row = static_cast<uint16_t>(row);
  v.beam_cell = static_cast<uint8_t>(cell);
  v.beam_next_t = row < SCREEN_HEIGHT ? beam_cell_t(m, row, cell) : INT32_MAX;
}
