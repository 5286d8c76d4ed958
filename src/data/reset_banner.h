// The start-up banner painted into the top three character rows at every reset.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int BANNER_SLICE = 96;  // pixel line i of character rows 0, 1 and 2

extern const uint8_t reset_banner_attributes[32];
extern const std::array<uint8_t, 8 * BANNER_SLICE> reset_banner_pixels;
