#!/usr/bin/env python3
"""Makes the Windows program's icon from the help picture's art: the emblem and the four colour
stripes at the help picture's top left, on black, at 16, 32 and 48 pixels square.

It reads the picture from src/data/help_image.cpp (the shell's run-length code) and writes a
.ico file with one 32-bit image per size.

Usage: make_icon.py HELP_IMAGE.cpp OUTPUT.ico
"""
import re
import struct
import sys

from help_picture import HEIGHT, WIDTH, decode, rgb

# The part of the help picture the icon shows: the slanted bars of the emblem above the four
# stripes (left of the name), centred in a black square.
ART_X, ART_Y, ART_W, ART_H = 3, 4, 28, 52
CROP_SIZE = ART_H
SIZES = (16, 32, 48)


def read_stream(path):
    text = open(path).read()
    body = text[text.index('help_image[] = {'):]
    return bytes(int(h, 16) for h in re.findall(r'0x([0-9A-Fa-f]{2})', body))


def decode_picture(stream):
    image = decode(stream)
    if len(image) != WIDTH * HEIGHT:
        raise SystemExit(f'the help picture decodes to {len(image)} pixels, not {WIDTH * HEIGHT}')
    return image


def art_pixel(picture, x, y):
    """The colour at (x, y) of the square around the art; black outside the art."""
    x -= (CROP_SIZE - ART_W) // 2
    if not (0 <= x < ART_W and 0 <= y < ART_H):
        return (0, 0, 0)
    return rgb(picture[(ART_Y + y) * WIDTH + ART_X + x])


def icon_image(picture, size):
    """One icon entry: a bottom-up 32-bit DIB with its AND mask (all opaque)."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in range(size - 1, -1, -1):
        for column in range(size):
            # The area each icon pixel covers, its brightest picture pixel: thin bars stay.
            x0 = column * CROP_SIZE // size
            y0 = row * CROP_SIZE // size
            x1 = max(x0 + 1, (column + 1) * CROP_SIZE // size)
            y1 = max(y0 + 1, (row + 1) * CROP_SIZE // size)
            best = (0, 0, 0)
            for y in range(y0, y1):
                for x in range(x0, x1):
                    colour = art_pixel(picture, x, y)
                    if sum(colour) > sum(best):
                        best = colour
            pixels.extend((best[2], best[1], best[0], 0xFF))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    picture = decode_picture(read_stream(sys.argv[1]))
    images = [icon_image(picture, size) for size in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], 'wb') as f:
        f.write(out + b''.join(images))


main()
