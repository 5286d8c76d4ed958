// Inflating the deflate-compressed data inside files: the entries of .zip archives and the CSW
// recordings inside TZX tapes. Built with zlib, it inflates at once. Built without it (the web
// page), it answers from a table of inflated data that the page fills with the browser's own
// decompressor: data not yet in the table is noted as a job and the caller gives up with
// `Inflated::waiting`, leaving everything as it was; the page inflates the jobs and opens the
// file again. The table belongs to whoever opens the files and is handed to the loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class InflateFormat : uint8_t {
  raw,   // a bare deflate stream (.zip entries)
  zlib,  // a deflate stream with the two-byte header and the Adler-32 check (CSW recordings)
};

enum class Inflated : uint8_t {
  ok,
  damaged,      // a broken stream, or one that ends too soon
  too_large,    // more than the limit came out
  waiting,      // not inflated yet: a job for the page
  unavailable,  // nothing here can inflate it
};

// One piece of compressed data waiting for the page, or answered by it.
struct InflateJob {
  InflateFormat format = InflateFormat::raw;
  size_t limit = 0;
  std::vector<uint8_t> packed;
  bool answered = false;
  Inflated result = Inflated::waiting;
  std::vector<uint8_t> bytes;  // what it inflated to, when ok
};

// The jobs noted since the table was last cleared (before a new file is opened), answered or not.
using InflateJobs = std::vector<InflateJob>;

// Appends the data that packed[0..size) inflates to onto out, at most limit bytes; bytes after
// the end of the stream are ignored. Unless the result is ok, out keeps its former length.
// Throws std::bad_alloc when out cannot grow. Without zlib the data is looked up in jobs, or
// noted there; with no table, nothing here can inflate it.
Inflated inflate_data(InflateFormat format, const uint8_t* packed, size_t size, size_t limit,
                      std::vector<uint8_t>& out, InflateJobs* jobs);

// True when inflating can end in Inflated::waiting (a build without zlib).
bool inflate_by_jobs();
// True when some job has no answer yet.
bool inflate_jobs_waiting(const InflateJobs& jobs);
