#!/usr/bin/env python3
"""Reads and writes Spectrum pictures for the desktop program's end-to-end checks.

  spectrum_screen.py shot-text PNG X Y ROM     text of the 32 x 24 character grid in a screenshot
  spectrum_screen.py shot-colour PNG X Y PX PY colour (rrggbb) of picture pixel PX,PY (0..319, 0..239)
  spectrum_screen.py scr-text SCR ROM          text of a 6912-byte screen file
  spectrum_screen.py make-scr OUT ROM ATTR TEXT...          a screen file with TEXT lines at the top
  spectrum_screen.py make-z80 OUT ROM BORDER ATTR TEXT...   a 48K snapshot (version 1, uncompressed)
                                                             of that screen with one FLASH cell at
                                                             row 23, column 31, running a loop that
                                                             plays a 1313.8 Hz square wave on EAR
  spectrum_screen.py tone RAW                  a 31200 Hz 16-bit mono recording: seconds of sound
                                               (without the device's silence), silent gaps, levels,
                                               and the frequency of the square wave in it
  spectrum_screen.py halves RAW                the half periods of a held tone in such a recording:
                                               count, mean, breaks, those that are not silences of
                                               Wine's mixer, and the longest of those silences

X, Y: where the window's 640 x 480 client area (the 320 x 240 picture at twice its size) sits in
the screenshot. Characters are read back with the ROM's own font (0x3D00, codes 32 to 127); a cell
that matches no glyph reads as '?', the copyright sign (code 127) as '©'. The PNG is read through
ImageMagick's convert.
"""
import struct
import subprocess
import sys

FONT = 0x3D00
DISPLAY_LEFT, DISPLAY_TOP = 32, 24  # picture pixel where the 256 x 192 display starts
SCALE = 2


def pixel_address(y, column):
    return ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | column


def glyphs(rom):
    table = {}
    for code in range(32, 128):
        bits = bytes(rom[FONT + (code - 32) * 8 : FONT + (code - 32) * 8 + 8])
        table.setdefault(bits, "©" if code == 127 else chr(code))
    return table


def read_cell(cell_bits, table):
    bits = bytes(cell_bits)
    if bits in table:
        return table[bits]
    inverse = bytes(b ^ 0xFF for b in bits)  # a cursor or an inverse character
    return table.get(inverse, "?")


def text_from_display(display, rom):
    table = glyphs(rom)
    lines = []
    for row in range(24):
        line = ""
        for column in range(32):
            cell = [display[pixel_address(row * 8 + i, column)] for i in range(8)]
            line += read_cell(cell, table)
        lines.append(line.rstrip())
    return lines


def screenshot_picture(png, x, y):
    """The 320 x 240 picture as rows of (r, g, b) tuples, one sample per picture pixel."""
    width, height = 320 * SCALE, 240 * SCALE
    raw = subprocess.run(
        ["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        check=True, capture_output=True).stdout
    if len(raw) != width * height * 3:
        sys.exit(f"spectrum_screen.py: {png} does not hold a {width} x {height} area at {x},{y}")
    picture = []
    for py in range(240):
        row = []
        for px in range(320):
            at = ((py * SCALE) * width + px * SCALE) * 3
            row.append(tuple(raw[at : at + 3]))
        picture.append(row)
    return picture


def text_from_picture(picture, rom):
    # Rebuild display memory: in each cell the commonest colour is the paper, the rest ink.
    display = bytearray(6144)
    for row in range(24):
        for column in range(32):
            cell = [[picture[DISPLAY_TOP + row * 8 + i][DISPLAY_LEFT + column * 8 + j] for j in range(8)]
                    for i in range(8)]
            colours = [c for line in cell for c in line]
            paper = max(set(colours), key=colours.count)
            for i in range(8):
                byte = 0
                for j in range(8):
                    byte = (byte << 1) | (cell[i][j] != paper)
                display[pixel_address(row * 8 + i, column)] = byte
    return text_from_display(display, rom)


def screen_with_text(rom, attribute, lines):
    screen = bytearray(6912)
    screen[6144:] = bytes([attribute]) * 768
    for row, text in enumerate(lines):
        for column, char in enumerate(text[:32]):
            code = 127 if char == "©" else ord(char)
            glyph = rom[FONT + (code - 32) * 8 : FONT + (code - 32) * 8 + 8]
            for i in range(8):
                screen[pixel_address(row * 8 + i, column)] = glyph[i]
    return screen


# DI, then a square wave on EAR for ever: each half period is 1332 T-states (XOR 7, OUT 11,
# LD B 7, 99 DJNZ loops of 13 and one of 8, JR 12), so 3.5 MHz / 2664 = 1313.8 Hz. The border
# keeps the colour in A's low bits; MIC is on (bit 3 clear), so the samples are 2000 and 10000.
TONE_LOOP = bytes([
    0xF3,              # DI
    0x3E, 0x00,        # LD A, border (patched below)
    0xEE, 0x10,        # loop: XOR 0x10
    0xD3, 0xFE,        # OUT (0xFE), A
    0x06, 100,         # LD B, 100
    0x10, 0xFE,        # DJNZ $
    0x18, 0xF6,        # JR loop
])
TONE_HZ = 3_500_000 / (2 * 1332)


def make_z80(out, rom, border, attribute, lines):
    screen = screen_with_text(rom, attribute, lines)
    screen[6144 + 23 * 32 + 31] = 0x80 | (attribute & 0x7F)  # FLASH: it blinks while frames run
    screen[pixel_address(23 * 8 + 3, 31)] = 0xFF
    memory = bytearray(49152)
    memory[:6912] = screen
    code = 0x8000
    memory[code - 0x4000 : code - 0x4000 + len(TONE_LOOP)] = TONE_LOOP
    memory[code - 0x4000 + 2] = border & 7
    header = struct.pack(
        "<BBHHHHBBBHHHHBBHHBBB",
        0, 0,            # A, F
        0, 0,            # BC, HL
        code,            # PC (not 0: a version 1 file)
        0xFF00,          # SP
        0x3F, 0,         # I, R
        (border & 7) << 1,  # bit 0 R bit 7, bits 1-3 border, bit 5 clear: not compressed
        0, 0, 0, 0,      # DE, BC', DE', HL'
        0, 0,            # A', F'
        0x5C3A, 0,       # IY, IX
        0, 0,            # IFF1, IFF2
        1)               # interrupt mode 1
    assert len(header) == 30
    with open(out, "wb") as file:
        file.write(header + memory)


def level_runs(samples, high, low):
    """The recording as runs of one level: (level, length). The emulator's beeper averages its
    level over each sample, so a sample in which the level changed holds a value between the two:
    each sample counts as high or low by which it is nearer to (the device's silence, 0, stays 0
    when the tone's low level is not 0), so a run is a stretch between two crossings of the
    middle."""
    middle = (high + low) / 2
    runs = []
    for value in samples:
        level = 0 if value == 0 else high if value >= middle else low
        if runs and runs[-1][0] == level:
            runs[-1][1] += 1
        else:
            runs.append([level, 1])
    return runs


def held_levels(samples):
    """The levels the recording holds for two samples or more: the tone's own, without the
    averaged samples at its edges."""
    return sorted({a for a, b in zip(samples, samples[1:]) if a == b and a != 0})


def tone(raw_path, sample_rate=31200):
    """What a recording of the wave device holds: seconds of the program's own samples (the
    device's silence, 0, left out), the silent gaps between them, the levels, and the frequency
    of the square wave from the mean length of its half periods."""
    data = open(raw_path, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])
    runs = level_runs(samples, 10000, 2000)  # (level, length) of every stretch of one level
    while runs and runs[0][0] == 0:
        runs.pop(0)
    while runs and runs[-1][0] == 0:
        runs.pop()
    sound = sum(length for level, length in runs if level != 0)
    gaps = sum(1 for level, _ in runs if level == 0)
    # Half periods whole on both sides: not next to a gap, and not the first or last.
    halves = [runs[i][1] for i in range(1, len(runs) - 1)
              if 0 not in (runs[i - 1][0], runs[i][0], runs[i + 1][0])]
    frequency = sample_rate / (2 * sum(halves) / len(halves)) if halves else 0
    levels = ",".join(str(v) for v in held_levels(samples))
    print(f"seconds {sound / sample_rate:.2f} gaps {gaps} levels {levels} frequency {frequency:.1f}")


def halves(raw_path, sample_rate=31200):
    """The half periods of a held tone in a recording of the wave device: how many, their mean
    length, and the breaks in it. A break is a stretch of half periods more than a sample off
    the mean; it is the sound system's own when it holds a silence (level 0) of at least one of
    Wine's 10 ms mixing periods, which the mixer plays when it finds no buffer at its moment."""
    data = open(raw_path, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])
    runs = level_runs(samples, max(samples), 0)
    # Drop the quiet stretch before the tone and the ROM's output after it.
    inner = runs[2:-2]
    lengths = sorted(length for _, length in inner)
    median = lengths[len(lengths) // 2] if lengths else 0
    whole = [length for _, length in inner if abs(length - median) <= 1]
    mean = sum(whole) / len(whole) if whole else 0
    mixer_period = sample_rate // 100
    breaks = own = 0
    longest = 0
    group = []
    for level, length in inner + [[None, round(mean)]]:
        if level is not None and abs(length - mean) > 1:
            group.append((level, length))
            continue
        if group:
            breaks += 1
            silences = [n for lv, n in group if lv == 0 and n >= mixer_period - 1]
            if silences:
                longest = max(longest, max(silences))
            else:
                own += 1
            group = []
    print(f"halves {len(inner)} mean {mean:.2f} breaks {breaks} not_the_mixers {own} "
          f"longest_silence_ms {longest * 1000 / sample_rate:.1f}")


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "shot-text" and len(args) == 4:
        rom = open(args[3], "rb").read()
        print("\n".join(text_from_picture(screenshot_picture(args[0], int(args[1]), int(args[2])), rom)))
    elif command == "shot-colour" and len(args) == 5:
        picture = screenshot_picture(args[0], int(args[1]), int(args[2]))
        print("%02x%02x%02x" % picture[int(args[4])][int(args[3])])
    elif command == "halves" and len(args) == 1:
        halves(args[0])
    elif command == "scr-text" and len(args) == 2:
        screen = open(args[0], "rb").read()
        if len(screen) != 6912:
            sys.exit(f"spectrum_screen.py: {args[0]} is {len(screen)} bytes, not 6912")
        print("\n".join(text_from_display(screen, open(args[1], "rb").read())))
    elif command == "make-scr" and len(args) >= 3:
        rom = open(args[1], "rb").read()
        open(args[0], "wb").write(screen_with_text(rom, int(args[2], 0), args[3:]))
    elif command == "make-z80" and len(args) >= 4:
        rom = open(args[1], "rb").read()
        make_z80(args[0], rom, int(args[2], 0), int(args[3], 0), args[4:])
    elif command == "tone" and len(args) == 1:
        tone(args[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
