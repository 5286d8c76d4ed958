// Compressed data in opened files, inflated by the browser: the page reads the jobs an open has
// left waiting (a .zip entry, a tape's compressed recordings), inflates them with its own
// decompression streams, hands the results back here and opens the file again.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/inflate.h"
#include "shell/shell_state.h"

namespace {

// The page's answers, as numbers.
enum PageAnswer : int { ANSWER_OK = 0, ANSWER_DAMAGED = 1, ANSWER_TOO_LARGE = 2, ANSWER_UNAVAILABLE = 3 };

InflateJob* job_at(uint32_t index) {
  std::vector<InflateJob>& jobs = app.inflate_jobs;
  return index < jobs.size() ? &jobs[index] : nullptr;
}

}  // namespace

extern "C" {

// Forget the jobs of any earlier file: called before a new file is opened.
EMSCRIPTEN_KEEPALIVE void web_inflate_clear() { app.inflate_jobs.clear(); }

// 1 while some job waits for its answer.
EMSCRIPTEN_KEEPALIVE int web_inflate_waiting() { return inflate_jobs_waiting(app.inflate_jobs) ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE uint32_t web_inflate_job_count() { return static_cast<uint32_t>(app.inflate_jobs.size()); }

// A job waiting for its answer: 0 a bare deflate stream, 1 a zlib stream; -1 when the job has
// its answer already (or there is no such job).
EMSCRIPTEN_KEEPALIVE int web_inflate_job_format(uint32_t index) {
  const InflateJob* job = job_at(index);
  if (!job || job->answered) return -1;
  return job->format == InflateFormat::raw ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_inflate_job_data(uint32_t index) {
  const InflateJob* job = job_at(index);
  return job ? job->packed.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t web_inflate_job_size(uint32_t index) {
  const InflateJob* job = job_at(index);
  return job ? static_cast<uint32_t>(job->packed.size()) : 0;
}

// The most bytes the job may inflate to; the page stops reading one byte after it.
EMSCRIPTEN_KEEPALIVE uint32_t web_inflate_job_limit(uint32_t index) {
  const InflateJob* job = job_at(index);
  return job ? static_cast<uint32_t>(job->limit) : 0;
}

// The page's answer to a job: a PageAnswer, and with ANSWER_OK the inflated bytes (copied).
EMSCRIPTEN_KEEPALIVE void web_inflate_answer(uint32_t index, int answer, const uint8_t* bytes, uint32_t size) {
  InflateJob* job = job_at(index);
  if (!job || job->answered) return;
  switch (answer) {
    case ANSWER_OK: job->result = Inflated::ok; break;
    case ANSWER_DAMAGED: job->result = Inflated::damaged; break;
    case ANSWER_TOO_LARGE: job->result = Inflated::too_large; break;
    default: job->result = Inflated::unavailable; break;
  }
  if (job->result == Inflated::ok && size > 0) job->bytes.assign(bytes, bytes + size);
  job->answered = true;
}

}  // extern "C"
