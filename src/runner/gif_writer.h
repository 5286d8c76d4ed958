// Animated GIF pictures of a run for the headless runner: the 320 x 240 framebuffer at the
// palette's 16 machine colours, one picture every so many frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "video/renderer.h"

// One GIF being written. Each picture after the first is stored as the rectangle that changed
// since the picture before it, drawn over that one.
struct GifRecording {
  void* file = nullptr;            // the encoder's handle while the file is open
  int width = 0;
  int height = 0;
  std::vector<uint8_t> previous;   // the last picture added
  uint32_t pictures = 0;
  std::string error;               // the first write failure, if any
};

// Creates path for width x height pictures; false with a message when it cannot be created.
bool gif_begin(GifRecording& gif, const char* path, int width, int height, const PaletteEntry* colours,
               std::string& error);
// Adds a picture (palette indices 0-15) shown for delay_cs hundredths of a second.
void gif_add_picture(GifRecording& gif, const uint8_t* pixels, uint16_t delay_cs);
// Finishes and closes the file; false with a message when anything failed to be written.
bool gif_end(GifRecording& gif, std::string& error);
