// PNG pictures of the framebuffer for the headless runner.
#pragma once
#include <cstdint>
#include <string>

#include "video/renderer.h"

// Writes width x height palette indices as a palette PNG, each pixel scale x scale. On failure
// returns false with a message in error.
bool png_write_indexed(const char* path, const uint8_t* pixels, int width, int height,
                       const PaletteEntry* colours, int scale, std::string& error);
