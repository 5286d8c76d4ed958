// WAV files of the emulated sound: a RIFF header with one PCM format chunk and one data chunk,
// all little-endian, followed by the samples.
#include "runner/wav_writer.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint16_t FORMAT_PCM = 1;

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool wav_write_mono16(const char* path, const int16_t* samples, size_t count, uint32_t rate,
                      std::string& error) {
  // The RIFF sizes are 32-bit: the data must leave room for the rest of the header.
  if (count > (0xFFFFFFFFu - HEADER_BYTES) / 2) {
    error = "too much sound for one WAV file";
    return false;
  }
  const uint32_t data_bytes = static_cast<uint32_t>(count * 2);
  std::vector<uint8_t> file;
  file.reserve(HEADER_BYTES + data_bytes);
  put_tag(file, "RIFF");
  put32(file, HEADER_BYTES - 8 + data_bytes);
  put_tag(file, "WAVE");
  put_tag(file, "fmt ");
  put32(file, 16);          // format chunk size
  put16(file, FORMAT_PCM);
  put16(file, 1);           // channels
  put32(file, rate);
  put32(file, rate * 2);    // bytes per second
  put16(file, 2);           // bytes per sample frame
  put16(file, 16);          // bits per sample
  put_tag(file, "data");
  put32(file, data_bytes);
  for (size_t i = 0; i < count; ++i) put16(file, static_cast<uint16_t>(samples[i]));

  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    error = std::string("cannot write ") + path;
    return false;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    error = std::string("cannot write ") + path;
    return false;
  }
  return true;
}
