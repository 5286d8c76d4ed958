// Inflating deflate streams found inside files: through zlib where the program has it, else
// through the table of jobs that the web page answers with the browser's decompressor.
#include "media/inflate.h"

#if TOLLVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

#if TOLLVANE_HAVE_ZLIB
// Inflates in 16 KB chunks and checks each chunk against the limit before appending it. On any
// failure, and on an exception, out is cut back to its length on entry.
Inflated inflate_with_zlib(InflateFormat format, const uint8_t* packed, size_t size, size_t limit,
                           std::vector<uint8_t>& out) {
  z_stream stream{};
  // Negative window bits tell zlib to expect a bare stream, with no header or check.
  if (inflateInit2(&stream, format == InflateFormat::raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) return Inflated::damaged;
  const size_t start = out.size();
  stream.next_in = const_cast<Bytef*>(packed);
  stream.avail_in = static_cast<uInt>(size);
  uint8_t chunk[16384];
  Inflated result = Inflated::ok;
  int status = Z_OK;
  try {
    while (status != Z_STREAM_END) {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        result = Inflated::damaged;
        break;
      }
      const size_t got = sizeof chunk - stream.avail_out;
      // Only the bytes this call appended count against the limit, not whatever out already held.
      if (out.size() - start + got > limit) {
        result = Inflated::too_large;
        break;
      }
      out.insert(out.end(), chunk, chunk + got);
      // No output and no input left: the stream ends before its end code.
      if (status == Z_OK && got == 0 && stream.avail_in == 0) {
        result = Inflated::damaged;
        break;
      }
    }
  } catch (...) {
    inflateEnd(&stream);
    out.resize(start);
    throw;
  }
  inflateEnd(&stream);
  if (result != Inflated::ok) out.resize(start);
  return result;
}
#else
// A job matches only on the same format, the same limit and identical packed bytes. The size 0
// test skips memcmp on possibly null data.
bool same_job(const InflateJob& job, InflateFormat format, const uint8_t* packed, size_t size, size_t limit) {
  return job.format == format && job.limit == limit && job.packed.size() == size &&
         (size == 0 || std::memcmp(job.packed.data(), packed, size) == 0);
}

// The first matching job decides the result, so data asked for again reuses its job instead of
// noting a duplicate. No match appends a new unanswered job and reports waiting.
Inflated inflate_from_jobs(InflateFormat format, const uint8_t* packed, size_t size, size_t limit,
                           std::vector<uint8_t>& out, InflateJobs* jobs) {
  if (!jobs) return Inflated::unavailable;
  for (const InflateJob& job : *jobs) {
    if (!same_job(job, format, packed, size, limit)) continue;
    if (!job.answered) return Inflated::waiting;
    if (job.result != Inflated::ok) return job.result;
    // The page's answer is checked against the limit here, since the page does its own inflating.
    if (job.bytes.size() > limit) return Inflated::too_large;
    out.insert(out.end(), job.bytes.begin(), job.bytes.end());
    return Inflated::ok;
  }
  InflateJob job;
  job.format = format;
  job.limit = limit;
  job.packed.assign(packed, packed + size);
  jobs->push_back(std::move(job));
  return Inflated::waiting;
}
#endif

}  // namespace

Inflated inflate_data(InflateFormat format, const uint8_t* packed, size_t size, size_t limit,
                      std::vector<uint8_t>& out, [[maybe_unused]] InflateJobs* jobs) {
#if TOLLVANE_HAVE_ZLIB
  return inflate_with_zlib(format, packed, size, limit, out);
#else
  return inflate_from_jobs(format, packed, size, limit, out, jobs);
#endif
}

// Fixed by the build.
bool inflate_by_jobs() {
#if TOLLVANE_HAVE_ZLIB
  return false;
#else
  return true;
#endif
}

// An empty table has nothing waiting.
bool inflate_jobs_waiting(const InflateJobs& jobs) {
  return std::any_of(jobs.begin(), jobs.end(), [](const InflateJob& job) { return !job.answered; });
}
