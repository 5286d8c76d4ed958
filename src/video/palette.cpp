// The framebuffer's colour table: the ULA's eight colours at normal and bright intensity, and
// the few extra shades the help picture uses, stored the way the platform's bitmap table wants.
#include "video/renderer.h"

namespace {

constexpr uint8_t NORMAL = 0xB4;  // a colour component at normal brightness
constexpr uint8_t BRIGHT = 0xFF;  // the same component with the bright bit set

// The ULA's colour number carries one component per bit: bit 0 blue, bit 1 red, bit 2 green.
constexpr PaletteEntry ula(int colour, uint8_t level) {
  return PaletteEntry{static_cast<uint8_t>(colour & 1 ? level : 0),
                      static_cast<uint8_t>(colour & 4 ? level : 0),
                      static_cast<uint8_t>(colour & 2 ? level : 0), 0};
}

constexpr PaletteEntry grey(uint8_t level) { return PaletteEntry{level, level, level, 0}; }

}  // namespace

// Entries 20 to 255 are never drawn and stay black.
constinit const PaletteEntry palette[256] = {
    ula(0, NORMAL), ula(1, NORMAL), ula(2, NORMAL), ula(3, NORMAL),
    ula(4, NORMAL), ula(5, NORMAL), ula(6, NORMAL), ula(7, NORMAL),
    ula(0, BRIGHT), ula(1, BRIGHT), ula(2, BRIGHT), ula(3, BRIGHT),
    ula(4, BRIGHT), ula(5, BRIGHT), ula(6, BRIGHT), ula(7, BRIGHT),
    grey(0x40), grey(0x80), grey(0xC0),           // shades of the help picture
    PaletteEntry{0xA0, 0xA0, 0xFF, 0},            // its pale red
};

static_assert(ula(2, NORMAL).red == 0xB4 && ula(2, NORMAL).blue == 0 && ula(2, NORMAL).green == 0);
static_assert(ula(6, BRIGHT).red == 0xFF && ula(6, BRIGHT).green == 0xFF && ula(6, BRIGHT).blue == 0);
