// WAV files of the emulated sound for the headless runner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the samples as a mono 16-bit PCM WAV file at the given rate. On failure returns false
// with a message in error.
bool wav_write_mono16(const char* path, const int16_t* samples, size_t count, uint32_t rate,
                      std::string& error);
