"""The help picture's format, shared by the tools that write it and read it: 320x240 palette
indices (0-15 the Spectrum's colours, bright ones 8 + the normal colour, 16-19 three greys and a
pale red), coded as a run-length stream: a code below 0x20 toggles those bits of the colour and
plots one pixel, a code above 0x20 repeats the colour (code - 31) times, 0x20 ends the stream.
"""

WIDTH, HEIGHT = 320, 240


def rgb(index):
    """Red, green and blue of a palette index (for previews and the icon)."""
    if index < 16:
        level = 0xFF if index >= 8 else 0xB4
        return ((index >> 1 & 1) * level, (index >> 2 & 1) * level, (index & 1) * level)
    return {16: (0x40,) * 3, 17: (0x80,) * 3, 18: (0xC0,) * 3, 19: (0xFF, 0xA0, 0xA0)}[index]


def decode(stream):
    """The palette indices a stream codes, up to its end code."""
    image = bytearray()
    colour = 0
    for code in stream:
        if code == 0x20:
            break
        if code < 0x20:
            colour ^= code
            image.append(colour)
        else:
            image.extend([colour] * (code - 31))
    return bytes(image)
