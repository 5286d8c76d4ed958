"""Writes the test.tap of the README's example of testing machine code: a BASIC loader (made by
zmakebas) that loads and starts code at 0x8000, which writes PASSED in the top row with the ROM's
own letters, fills 0x9000-0x900F with 0 to 15 and jumps to 0x8123, where it loops.
Usage: make_test_tap.py LOADER.tap OUT.tap
"""
ORG = 0x8000
out = bytearray()
labels, fixups = {}, []
def emit(*b): out.extend(b)
def label(n): labels[n] = ORG + len(out)
def jr(op, n): emit(op, 0); fixups.append((len(out) - 1, n))
emit(0x21, 0, 0); fixups.append(('abs', len(out) - 2, 'text'))   # ld hl,text
emit(0x11, 0x00, 0x40)                                            # ld de,0x4000
label('loop'); emit(0x7E, 0xB7); jr(0x28, 'done')                 # ld a,(hl); or a; jr z,done
emit(0xE5, 0xD5, 0xD6, 0x20, 0x6F, 0x26, 0x00, 0x29, 0x29, 0x29)  # push hl/de; sub 32; hl=a*8
emit(0x01, 0x00, 0x3D, 0x09, 0x06, 0x08)                          # add 0x3D00; ld b,8
label('row'); emit(0x7E, 0x12, 0x23, 0x14); jr(0x10, 'row')       # copy 8 rows down the cell
emit(0xD1, 0xE1, 0x23, 0x1C); jr(0x18, 'loop')                    # pop de/hl; next char, cell
label('done'); emit(0x21, 0x00, 0x90, 0xAF, 0x06, 0x10)           # ld hl,0x9000; xor a; ld b,16
label('fill'); emit(0x77, 0x23, 0x3C); jr(0x10, 'fill')           # ld (hl),a; inc hl; inc a
emit(0xC3, 0x23, 0x81)                                            # jp 0x8123
label('text'); out.extend(b'PASSED\0')
for f in fixups:
    if f[0] == 'abs':
        _, at, n = f; out[at] = labels[n] & 0xFF; out[at + 1] = labels[n] >> 8
    else:
        at, n = f; out[at] = (labels[n] - (ORG + at + 1)) & 0xFF
out.extend(bytes(0x123 - len(out)) + bytes([0x18, 0xFE]))         # 0x8123: jr $
def block(flag, data):
    body = bytes([flag]) + data
    x = 0
    for b in body: x ^= b
    body += bytes([x])
    return len(body).to_bytes(2, 'little') + body
def header(kind, name, length, p1, p2):
    return bytes([kind]) + name.ljust(10).encode() + b''.join(v.to_bytes(2, 'little') for v in (length, p1, p2))
import sys
loader = open(sys.argv[1], 'rb').read()   # zmakebas output: a TAP of the BASIC loader
code = bytes(out)
open(sys.argv[2], 'wb').write(loader + block(0, header(3, 'test', len(code), ORG, 32768)) + block(0xFF, code))
