#!/usr/bin/env python3
"""Draws tollvane's help picture and writes it as src/data/help_image.cpp.

The picture is 320 x 240 palette indices (the framebuffer's own format) and may use only the
indices 0, 2, 7 and 9-19. It is stored in a small run-length code:

  0x00-0x1F  the current colour becomes colour XOR code, then one pixel of the new colour
  0x20       end of the picture
  0x21-0xFF  a run of (code - 31) pixels, 2 to 224, of the current colour

The current colour starts at 0. The fonts below are drawn for this picture.

Usage: make_help_image.py OUTPUT.cpp [PREVIEW.png]
"""
import struct
import sys
import zlib

from help_picture import HEIGHT, WIDTH, decode, rgb

# Palette indices (bright colours are 8 + the normal colour).
BLACK, RED, WHITE = 0, 2, 7
B_BLUE, B_RED, B_MAGENTA, B_GREEN, B_CYAN, B_YELLOW, B_WHITE = 9, 10, 11, 12, 13, 14, 15
GREY_DARK, GREY, GREY_LIGHT, PALE_RED = 16, 17, 18, 19
ALLOWED = {0, 2, 7} | set(range(9, 20))

# A 5 x 7 font: seven rows of five, '#' set.
FONT5 = {
    ' ': '..... ..... ..... ..... ..... ..... .....',
    'A': '.###. #...# #...# ##### #...# #...# #...#',
    'B': '####. #...# #...# ####. #...# #...# ####.',
    'C': '.###. #...# #.... #.... #.... #...# .###.',
    'D': '####. #...# #...# #...# #...# #...# ####.',
    'E': '##### #.... #.... ####. #.... #.... #####',
    'F': '##### #.... #.... ####. #.... #.... #....',
    'G': '.###. #...# #.... #.### #...# #...# .####',
    'H': '#...# #...# #...# ##### #...# #...# #...#',
    'I': '.###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.',
    'J': '..### ...#. ...#. ...#. ...#. #..#. .##..',
    'K': '#...# #..#. #.#.. ##... #.#.. #..#. #...#',
    'L': '#.... #.... #.... #.... #.... #.... #####',
    'M': '#...# ##.## #.#.# #.#.# #...# #...# #...#',
    'N': '#...# ##..# #.#.# #..## #...# #...# #...#',
    'O': '.###. #...# #...# #...# #...# #...# .###.',
    'P': '####. #...# #...# ####. #.... #.... #....',
    'Q': '.###. #...# #...# #...# #.#.# #..#. .##.#',
    'R': '####. #...# #...# ####. #.#.. #..#. #...#',
    'S': '.#### #.... #.... .###. ....# ....# ####.',
    'T': '##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..',
    'U': '#...# #...# #...# #...# #...# #...# .###.',
    'V': '#...# #...# #...# #...# #...# .#.#. ..#..',
    'W': '#...# #...# #...# #.#.# #.#.# #.#.# .#.#.',
    'X': '#...# #...# .#.#. ..#.. .#.#. #...# #...#',
    'Y': '#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..',
    'Z': '##### ....# ...#. ..#.. .#... #.... #####',
    'a': '..... ..... .###. ....# .#### #...# .####',
    'b': '#.... #.... ####. #...# #...# #...# ####.',
    'c': '..... ..... .###. #.... #.... #.... .###.',
    'd': '....# ....# .#### #...# #...# #...# .####',
    'e': '..... ..... .###. #...# ##### #.... .###.',
    'f': '..##. .#... .#... ###.. .#... .#... .#...',
    'g': '..... .#### #...# #...# .#### ....# .###.',
    'h': '#.... #.... ####. #...# #...# #...# #...#',
    'i': '..#.. ..... .##.. ..#.. ..#.. ..#.. .###.',
    'j': '...#. ..... ..##. ...#. ...#. #..#. .##..',
    'k': '#.... #.... #..#. #.#.. ##... #.#.. #..#.',
    'l': '.##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.',
    'm': '..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#',
    'n': '..... ..... ####. #...# #...# #...# #...#',
    'o': '..... ..... .###. #...# #...# #...# .###.',
    'p': '..... ####. #...# #...# ####. #.... #....',
    'q': '..... .#### #...# #...# .#### ....# ....#',
    'r': '..... ..... #.##. ##... #.... #.... #....',
    's': '..... ..... .#### #.... .###. ....# ####.',
    't': '.#... .#... ###.. .#... .#... .#..# ..##.',
    'u': '..... ..... #...# #...# #...# #...# .####',
    'v': '..... ..... #...# #...# #...# .#.#. ..#..',
    'w': '..... ..... #...# #...# #.#.# #.#.# .#.#.',
    'x': '..... ..... #...# .#.#. ..#.. .#.#. #...#',
    'y': '..... #...# #...# #...# .#### ....# .###.',
    'z': '..... ..... ##### ...#. ..#.. .#... #####',
    '0': '.###. #...# #..## #.#.# ##..# #...# .###.',
    '1': '..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.',
    '2': '.###. #...# ....# ...#. ..#.. .#... #####',
    '3': '####. ....# ....# .###. ....# ....# ####.',
    '4': '...#. ..##. .#.#. #..#. ##### ...#. ...#.',
    '5': '##### #.... ####. ....# ....# #...# .###.',
    '6': '.###. #.... #.... ####. #...# #...# .###.',
    '7': '##### ....# ...#. ..#.. .#... .#... .#...',
    '8': '.###. #...# #...# .###. #...# #...# .###.',
    '9': '.###. #...# #...# .#### ....# ....# .###.',
    '.': '..... ..... ..... ..... ..... .##.. .##..',
    ',': '..... ..... ..... ..... .##.. ..#.. .#...',
    ':': '..... .##.. .##.. ..... .##.. .##.. .....',
    '-': '..... ..... ..... .###. ..... ..... .....',
    '/': '....# ....# ...#. ..#.. .#... #.... #....',
    '(': '...#. ..#.. .#... .#... .#... ..#.. ...#.',
    ')': '.#... ..#.. ...#. ...#. ...#. ..#.. .#...',
    "'": '..#.. ..#.. .#... ..... ..... ..... .....',
}

# A 3 x 5 font for the small print: five rows of three.
FONT3 = {
    ' ': '... ... ... ... ...',
    'A': '.#. #.# ### #.# #.#', 'B': '##. #.# ##. #.# ##.', 'C': '.## #.. #.. #.. .##',
    'D': '##. #.# #.# #.# ##.', 'E': '### #.. ##. #.. ###', 'F': '### #.. ##. #.. #..',
    'G': '.## #.. #.# #.# .##', 'H': '#.# #.# ### #.# #.#', 'I': '### .#. .#. .#. ###',
    'J': '..# ..# ..# #.# .#.', 'K': '#.# #.# ##. #.# #.#', 'L': '#.. #.. #.. #.. ###',
    'M': '#.# ### ### #.# #.#', 'N': '##. #.# #.# #.# #.#', 'O': '.#. #.# #.# #.# .#.',
    'P': '##. #.# ##. #.. #..', 'Q': '.#. #.# #.# ##. .##', 'R': '##. #.# ##. #.# #.#',
    'S': '.## #.. .#. ..# ##.', 'T': '### .#. .#. .#. .#.', 'U': '#.# #.# #.# #.# ###',
    'V': '#.# #.# #.# #.# .#.', 'W': '#.# #.# ### ### #.#', 'X': '#.# #.# .#. #.# #.#',
    'Y': '#.# #.# .#. .#. .#.', 'Z': '### ..# .#. #.. ###',
    '0': '### #.# #.# #.# ###', '1': '.#. ##. .#. .#. ###', '2': '##. ..# .#. #.. ###',
    '3': '##. ..# .#. ..# ##.', '4': '#.# #.# ### ..# ..#', '5': '### #.. ##. ..# ##.',
    '6': '.## #.. ### #.# ###', '7': '### ..# .#. .#. .#.', '8': '### #.# ### #.# ###',
    '9': '### #.# ### ..# ##.',
    '!': '.#. .#. .#. ... .#.', '@': '### #.# ### #.. .##', '#': '#.# ### #.# ### #.#',
    '$': '.#. ### ##. .## ###', '%': '#.# ..# .#. #.. #.#', '&': '.#. #.# .#. #.# .##',
    "'": '.#. .#. ... ... ...', '(': '..# .#. .#. .#. ..#', ')': '#.. .#. .#. .#. #..',
    '_': '... ... ... ... ###', '<': '..# .#. #.. .#. ..#', '>': '#.. .#. ..# .#. #..',
    '=': '... ### ... ### ...', '"': '#.# #.# ... ... ...', ';': '... .#. ... .#. #..',
    ':': '... .#. ... .#. ...', '?': '##. ..# .#. ... .#.', '/': '..# ..# .#. #.. #..',
    '*': '... #.# .#. #.# ...', ',': '... ... ... .#. #..', '.': '... ... ... ... .#.',
    '-': '... ... ### ... ...', '+': '... .#. ### .#. ...', '~': '... .## ##. ... ...',
    '|': '.#. .#. .#. .#. .#.', '\\': '#.. #.. .#. ..# ..#', '{': '.## .#. #.. .#. .##',
    '}': '##. .#. ..# .#. ##.', '[': '.## .#. .#. .#. .##', ']': '##. .#. .#. .#. ##.',
    '^': '.#. #.# ... ... ...', '£': '.## .#. ### .#. ###', '©': '### #.. #.. #.. ###',
    '←': '... .#. ### .#. ...', '→': '... .#. ### .#. ...', '↑': '.#. ### .#. .#. .#.',
    '↓': '.#. .#. .#. ### .#.',
}
# The two side arrows differ by their heads.
FONT3['←'] = '... #.. ### #.. ...'
FONT3['→'] = '... ..# ### ..# ...'

pixels = bytearray(WIDTH * HEIGHT)


def plot(x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        pixels[y * WIDTH + x] = colour


def fill(x, y, w, h, colour):
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            plot(xx, yy, colour)


def glyph_rows(font, ch):
    if ch not in font:
        raise SystemExit(f'no glyph for {ch!r}')
    return font[ch].split()


def text(x, y, s, colour, font=FONT5, scale=1):
    """Draws s with its top left at (x, y); returns the x after it."""
    for ch in s:
        rows = glyph_rows(font, ch)
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == '#':
                    fill(x + gx * scale, y + gy * scale, scale, scale, colour)
        x += (len(rows[0]) + 1) * scale
    return x


def text_width(s, font=FONT5, scale=1):
    return sum((len(glyph_rows(font, ch)[0]) + 1) * scale for ch in s) - scale


def small(x, y, s, colour):
    return text(x, y, s, colour, FONT3)


def centred_small(cx, y, s, colour):
    small(cx - text_width(s, FONT3) // 2, y, s, colour)


# --- Top left: the emblem, the name and what the program is. ---------------------------------
def emblem(x, y):
    # Four slanted bars stepping down and right: a maker's mark, drawn for this picture.
    for bar in range(4):
        for row in range(4):
            left = x + bar * 4 - row
            fill(left + 2, y + bar * 5 + row, 18 - bar * 2, 1, B_WHITE)


emblem(6, 6)
text(34, 6, 'ZX Spectrum', B_WHITE, scale=2)
text(34, 24, '48K emulator: tollvane', GREY_LIGHT)
small(34, 36, 'A YOUNG EMULATOR: SOME PROGRAMS MAY', B_RED)
small(34, 42, 'NOT RUN CORRECTLY YET.', B_RED)
small(34, 52, 'F1 AGAIN: BACK TO THE MACHINE.', GREY)
small(34, 58, 'ESC: RUN ON.', GREY)
small(34, 75, 'SHIFT F2: INSTANT TAPE LOADING OFF/ON', B_CYAN)
# The four colour stripes under the name.
for i, colour in enumerate((B_RED, B_YELLOW, B_GREEN, B_CYAN)):
    fill(6 + i * 6, 34, 5, 20, colour)

# --- Top right: loading files and the function keys. ----------------------------------------
RIGHT = 192
small(RIGHT, 3, 'DROP .TAP .TZX .Z80 .SCR FILES', B_CYAN)
small(RIGHT, 9, 'ONTO THE WINDOW TO LOAD THEM.', B_CYAN)
# The keys in two columns: the key in yellow, what it does in small print beside it.
KEY_COLUMNS = ((('Esc', 'PAUSE'), ('F1', 'HELP'), ('F4', 'MUTE'), ('F5', 'RESET'),
                ('F6', 'QUICKSAVE'), ('F8', 'SAVE SCREEN'), ('F3', '48K/128K')),
               (('F7', 'QUICKLOAD'), ('F10', 'QUIT'), ('F11', 'FULLSCREEN'), ('F12', 'HOLD: FAST'),
                ('V', 'CTRL:PASTE'), ('F9', 'REWIND'), ('F2', 'PLAY TAPE')))
for c, column in enumerate(KEY_COLUMNS):
    for i, (key, action) in enumerate(column):
        y = 17 + i * 8
        text(RIGHT + c * 66, y, key, B_YELLOW)
        small(RIGHT + c * 66 + 20, y + 1, action, WHITE)
small(RIGHT, 74, 'KEYPAD 8 2 4 6 AND 0: JOYSTICK', B_CYAN)

# --- Bottom right: diagonal rainbow stripes, drawn first so that the keys lie over them. -----
STRIPES = (B_RED, B_YELLOW, B_GREEN, B_CYAN)
for y in range(150, HEIGHT):
    for x in range(250, WIDTH):
        d = (x - 250) + (y - 150) - 100  # the stripes start along a diagonal
        if 0 <= d < 4 * 8:
            plot(x, y, STRIPES[d // 8])

# --- The keyboard: 40 keys in four rows. -----------------------------------------------------
# Each key: the legend on the cap, the keyword on the cap, the symbol-shift character on the cap
# (red), the word above the key (green, extended mode) and the word below the key (red).
ROWS = [
    [('1', 'EDIT', '!', 'BLUE', 'DEF FN'), ('2', 'CAPS', '@', 'RED', 'FN'),
     ('3', 'TRUE', '#', 'MAGENTA', 'LINE'), ('4', 'INV', '$', 'GREEN', 'OPEN #'),
     ('5', '←', '%', 'CYAN', 'CLOSE #'), ('6', '↓', '&', 'YELLOW', 'MOVE'),
     ('7', '↑', "'", 'WHITE', 'ERASE'), ('8', '→', '(', '', 'POINT'),
     ('9', 'GRAPH', ')', '', 'CAT'), ('0', 'DELETE', '_', 'BLACK', 'FORMAT')],
    [('Q', 'PLOT', '<=', 'SIN', 'ASN'), ('W', 'DRAW', '<>', 'COS', 'ACS'),
     ('E', 'REM', '>=', 'TAN', 'ATN'), ('R', 'RUN', '<', 'INT', 'VERIFY'),
     ('T', 'RAND', '>', 'RND', 'MERGE'), ('Y', 'RETURN', 'AND', 'STR$', '['),
     ('U', 'IF', 'OR', 'CHR$', ']'), ('I', 'INPUT', 'AT', 'CODE', 'IN'),
     ('O', 'POKE', ';', 'PEEK', 'OUT'), ('P', 'PRINT', '"', 'TAB', '©')],
    [('A', 'NEW', 'STOP', 'READ', '~'), ('S', 'SAVE', 'NOT', 'RESTORE', '|'),
     ('D', 'DIM', 'STEP', 'DATA', '\\'), ('F', 'FOR', 'TO', 'SGN', '{'),
     ('G', 'GOTO', 'THEN', 'ABS', '}'), ('H', 'GOSUB', '^', 'SQR', 'CIRCLE'),
     ('J', 'LOAD', '-', 'VAL', 'VAL$'), ('K', 'LIST', '+', 'LEN', 'SCREEN$'),
     ('L', 'LET', '=', 'USR', 'ATTR'), ('ENTER', '', '', '', '')],
    [('CAPS', 'SHIFT', '', '', 'SHIFT'), ('Z', 'COPY', ':', 'LN', 'BEEP'),
     ('X', 'CLEAR', '£', 'EXP', 'INK'), ('C', 'CONT', '?', 'LPRINT', 'PAPER'),
     ('V', 'CLS', '/', 'LLIST', 'FLASH'), ('B', 'BORDER', '*', 'BIN', 'BRIGHT'),
     ('N', 'NEXT', ',', 'INKEY$', 'OVER'), ('M', 'PAUSE', '.', 'PI', 'INVERSE'),
     ('SYMBOL', 'SHIFT', '', '', 'CTRL'), ('BREAK', 'SPACE', '', '', '')],
]
COLOUR_NAMES = {'BLUE': B_BLUE, 'RED': B_RED, 'MAGENTA': B_MAGENTA, 'GREEN': B_GREEN,
                'CYAN': B_CYAN, 'YELLOW': B_YELLOW, 'WHITE': B_WHITE, 'BLACK': GREY}
# Words printed under a key that name the host key standing for it.
HOST_KEY_WORDS = {'SHIFT', 'CTRL'}

KEY_PITCH, KEY_W, KEY_H = 29, 26, 18
ROW_TOP, ROW_PITCH = 84, 38
ROW_INDENT = (4, 11, 18, 4)

for r, row in enumerate(ROWS):
    top = ROW_TOP + r * ROW_PITCH
    for k, (legend, keyword, symbol, above, below) in enumerate(row):
        x = ROW_INDENT[r] + k * KEY_PITCH
        cap_y = top + 8
        # Above the key: the colour names over the digits, green keywords elsewhere.
        if above:
            colour = COLOUR_NAMES.get(above, B_GREEN) if r == 0 else B_GREEN
            centred_small(x + KEY_W // 2, top + 1, above, colour)
        # The cap, with a lighter top edge.
        fill(x, cap_y, KEY_W, KEY_H, GREY_DARK)
        fill(x, cap_y, KEY_W, 1, GREY)
        fill(x, cap_y + KEY_H - 1, KEY_W, 1, BLACK)
        if len(legend) == 1:
            text(x + 2, cap_y + 2, legend, B_WHITE)
            if symbol:
                small(x + KEY_W - 1 - text_width(symbol, FONT3), cap_y + 2, symbol, PALE_RED)
            if keyword:
                centred_small(x + KEY_W // 2, cap_y + KEY_H - 7, keyword, GREY_LIGHT)
        else:
            # The wide legends: CAPS SHIFT, ENTER, SYMBOL SHIFT, BREAK SPACE.
            colour = PALE_RED if legend == 'SYMBOL' else B_WHITE
            centred_small(x + KEY_W // 2, cap_y + 3, legend, colour)
            if keyword:
                centred_small(x + KEY_W // 2, cap_y + 10, keyword, colour)
        if below:
            colour = B_YELLOW if below in HOST_KEY_WORDS and r == 3 and k in (0, 8) else B_RED
            centred_small(x + KEY_W // 2, cap_y + KEY_H + 2, below, colour)


# --- Encoding. ---------------------------------------------------------------------------------
def encode(image):
    out = bytearray()
    colour = 0
    i = 0
    while i < len(image):
        p = image[i]
        run = 1
        while i + run < len(image) and image[i + run] == p:
            run += 1
        i += run
        if p != colour:
            out.append(colour ^ p)  # switches colour and draws the first pixel
            colour = p
            run -= 1
        while run >= 2:
            chunk = min(run, 224)
            if run - chunk == 1 and chunk > 2:
                chunk -= 1  # leave two for a final run rather than a lone pixel
            out.append(chunk + 31)
            run -= chunk
        if run == 1:
            out.append(0x00)
    out.append(0x20)
    return bytes(out)


def write_png(path, image):
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)
        for x in range(WIDTH):
            raw.extend(rgb(image[y * WIDTH + x]))

    def chunk(kind, data):
        block = kind + data
        return struct.pack('>I', len(data)) + block + struct.pack('>I', zlib.crc32(block))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', WIDTH, HEIGHT, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        f.write(chunk(b'IEND', b''))


def write_cpp(path, stream):
    lines = [
        '// The help picture: 320 x 240 palette indices in the shell\'s run-length code (see',
        '// help_decode). Generated by tools/make_help_image.py; edit the tool, not this file.',
        '#include "shell/shell.h"',
        '',
        f'const size_t help_image_size = {len(stream)};',
        '',
        'const uint8_t help_image[] = {',
    ]
    for start in range(0, len(stream), 16):
        lines.append('    ' + ', '.join(f'0x{b:02X}' for b in stream[start:start + 16]) + ',')
    lines.append('};')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    used = set(pixels)
    if not used <= ALLOWED:
        raise SystemExit(f'colours outside the allowed set: {sorted(used - ALLOWED)}')
    stream = encode(pixels)
    if decode(stream) != bytes(pixels):
        raise SystemExit('the code does not decode back to the picture')
    write_cpp(sys.argv[1], stream)
    if len(sys.argv) == 3:
        write_png(sys.argv[2], pixels)
    print(f'{len(stream)} bytes, colours {sorted(used)}')


main()
