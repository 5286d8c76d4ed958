// The frames of a headless run: keys handed over at their frames, the stop conditions checked
// as the frames go, and the GIF pictures taken.
#pragma once
#include <cstdint>
#include <string>

#include "runner/gif_writer.h"
#include "runner/run_options.h"

enum class RunStop { frames, text, pc };

struct RunOutcome {
  uint32_t frames = 0;  // whole frames run (a frame cut short by --until-pc is not counted)
  RunStop stop = RunStop::frames;
};

// Runs up to frames frames of the machine as it stands (file open, pokes applied). gif, when
// not null, is an open recording that gets a picture every options.gif_every frames and one of
// the state the run ended in.
RunOutcome run_session(const RunOptions& options, uint32_t frames, GifRecording* gif);

const char* run_stop_name(RunStop stop);
