#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid (and a few nearly valid) tapes,
snapshots, screens, help-picture streams and command lines, one folder per target.

Usage: tests/fuzz/make_fuzz_seeds.py OUT_DIR
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u24(v):
    return struct.pack("<I", v)[:3]


def checksum(block):
    x = 0
    for b in block:
        x ^= b
    return x


def rom_block(flag, payload):
    """A block as the ROM saves it: flag byte, payload, XOR checksum."""
    body = bytes([flag]) + payload
    return body + bytes([checksum(body)])


def code_header(name, length, start):
    payload = bytes([3]) + name.ljust(10).encode()[:10] + u16(length) + u16(start) + u16(32768)
    return rom_block(0x00, payload)


def basic_header(name, length):
    payload = bytes([0]) + name.ljust(10).encode()[:10] + u16(length) + u16(10) + u16(length)
    return rom_block(0x00, payload)


# 10 BORDER 2: PRINT "HI"
BASIC_LINE = bytes([0, 10]) + u16(12) + b"\xe7\x32\x0e\x00\x00\x02\x00\x00:\xf5\"HI\"\x0d"
BASIC_LINE = bytes([0, 10]) + u16(len(BASIC_LINE) - 4) + BASIC_LINE[4:]


def tap(*blocks):
    return b"".join(u16(len(b)) + b for b in blocks)


def tzx_header(major=1, minor=20):
    return b"ZXTape!\x1a" + bytes([major, minor])


def tzx_standard(block, pause=1000):
    return b"\x10" + u16(pause) + u16(len(block)) + block


def tzx_turbo(block, used_bits=8, pause=100):
    return (b"\x11" + u16(2168) + u16(667) + u16(735) + u16(855) + u16(1710) + u16(3223) +
            bytes([used_bits]) + u16(pause) + u24(len(block)) + block)


def tzx_pure_data(block, used_bits=8, pause=100):
    return b"\x14" + u16(855) + u16(1710) + bytes([used_bits]) + u16(pause) + u24(len(block)) + block


def tzx_tone(length, count):
    return b"\x12" + u16(length) + u16(count)


def tzx_pulses(lengths):
    return b"\x13" + bytes([len(lengths)]) + b"".join(u16(l) for l in lengths)


def tzx_text(text, block_id=0x30):
    return bytes([block_id]) + bytes([len(text)]) + text


def tzx_hardware(entries):
    return b"\x33" + bytes([len(entries)]) + b"".join(bytes(e) for e in entries)


def tzx_custom(info):
    return b"\x35" + b"POKEs".ljust(16) + struct.pack("<I", len(info)) + info


def compress(data):
    """The snapshot run-length code: ED ED count value for runs of 5 or more and for any ED pair."""
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        run = 1
        while i + run < len(data) and data[i + run] == b and run < 255:
            run += 1
        if run >= 5 or (b == 0xED and run >= 2):
            out += bytes([0xED, 0xED, run, b])
            i += run
        elif b == 0xED:
            # A single ED followed by something: write it and the next byte as literals.
            out.append(b)
            i += 1
            if i < len(data):
                out.append(data[i])
                i += 1
        else:
            out.append(b)
            i += 1
    return bytes(out)


def ram_image():
    ram = bytearray(49152)
    for i in range(6144):  # a stripe pattern on the screen
        ram[i] = 0x55 if (i // 256) % 2 else 0xAA
    for i in range(768):
        ram[6144 + i] = (i % 8) * 8 + 7 - (i % 8)
    ram[0x8000 - 0x4000: 0x8000 - 0x4000 + 4] = b"\xf3\x18\xfe\xed"  # DI; JR $; a stray ED
    return bytes(ram)


def v1_header(pc=0x8000, compressed=False, border=3):
    h = bytearray(30)
    h[0], h[1] = 0x12, 0x44
    h[2:4], h[4:6], h[6:8], h[8:10] = u16(0x1234), u16(0x5678), u16(pc), u16(0xFF00)
    h[10], h[11] = 0x3F, 0x45
    h[12] = (border << 1) | (0x20 if compressed else 0) | 1
    h[13:15], h[15:17], h[17:19], h[19:21] = u16(0x9ABC), u16(1), u16(2), u16(3)
    h[21], h[22] = 0x77, 0x88
    h[23:25], h[25:27] = u16(0x5C3A), u16(0x4000)
    h[27], h[28], h[29] = 1, 1, 1
    return bytes(h)


def v23_file(pages, extra_length=23, hardware=0, pc=0x8000, latch=0, ay=None):
    head = v1_header(pc=0)
    extra = bytearray(extra_length)
    extra[0:2] = u16(pc)
    extra[2] = hardware
    if ay is not None:  # the 128K's paging latch, "AY in use", selected register, registers
        extra[3], extra[5], extra[6] = latch, 0x04, ay[16]
        extra[7:23] = bytes(ay[:16])
    out = head + u16(extra_length) + bytes(extra)
    for number, data, raw in pages:
        if raw:
            out += u16(0xFFFF) + bytes([number]) + data
        else:
            packed = compress(data)
            out += u16(len(packed)) + bytes([number]) + packed
    return out


def bank_image(bank):
    """A 128K RAM bank that compresses well but is told apart from the others."""
    data = bytearray([bank * 16 + 1]) * 16384
    data[100:108] = bytes([0xED, bank, 0xED, 0xED, bank, 0, 0x3E, bank])
    data[0x3000:0x3004] = b"\xf3\x18\xfe\x00"  # DI; JR $
    return bytes(data)


AY_REGISTERS = bytes([0x11, 0x02, 0x33, 0x04, 0x55, 0x06, 0x17, 0x38, 0x0F, 0x1A, 0x0B, 0x34, 0x12, 0x0E, 0x7F, 0xA5, 0x0E])


def z80_128k(extra_length=54, hardware=4, latch=0x10, raw_banks=(), order=range(8)):
    return v23_file([(bank + 3, bank_image(bank), bank in raw_banks) for bank in order],
                    extra_length=extra_length, hardware=hardware, latch=latch, ay=AY_REGISTERS)


def sna_128k(head, latch, pc=0x8000, tr_dos=0):
    """A 128K .sna: the header, banks 5, 2 and the paged one, PC, latch, TR-DOS, then the rest."""
    paged = latch & 7
    out = head + bank_image(5) + bank_image(2) + bank_image(paged) + u16(pc) + bytes([latch, tr_dos])
    for bank in range(8):
        if bank not in (5, 2, paged):
            out += bank_image(bank)
    return out


def zip_archive(entries, comment=b""):
    """An archive as zip tools write one: (name, data, method) entries, method 0 stored or 8 deflated."""
    out = bytearray()
    central = bytearray()
    for name, data, method in entries:
        packed = data
        if method == 8:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = packer.compress(data) + packer.flush()
        name = name.encode()
        fields = (struct.pack("<HHHI", 20, 0, method, 0) +
                  struct.pack("<III", zlib.crc32(data), len(packed), len(data)))
        central += (b"PK\x01\x02" + struct.pack("<H", 20) + fields +
                    struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, len(out)) + name)
        out += b"PK\x03\x04" + fields + struct.pack("<HH", len(name), 0) + name + packed
    end = (b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(out),
                                         len(comment)) + comment)
    return bytes(out + central + end)


def help_stream():
    source = open(os.path.join(HERE, "..", "..", "src", "data", "help_image.cpp")).read()
    array = source[source.index("help_image[] = {"):]
    return bytes(int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{2})", array))


def seeds():
    code = bytes(range(64))
    tap_code = tap(code_header("bytes", len(code), 32768), rom_block(0xFF, code))
    tap_basic = tap(basic_header("hello", len(BASIC_LINE)), rom_block(0xFF, BASIC_LINE))
    tap_corrupt = tap_code[:-3]
    corpus = {}
    corpus["fuzz_tap_play"] = [tap_code, tap_basic, tap_corrupt, tap(b"", b"\xff"), b"\x01"]

    hdr = code_header("bytes", len(code), 32768)
    data = rom_block(0xFF, code)
    z = tzx_header()
    corpus["fuzz_tzx_play"] = [
        z + tzx_standard(hdr) + tzx_standard(data),
        z + tzx_turbo(hdr) + tzx_turbo(data, used_bits=3),
        z + tzx_tone(2168, 20) + tzx_pulses([667, 735]) + tzx_pure_data(data, used_bits=6),
        z + b"\x20" + u16(500) + tzx_text(b"group", 0x21) + b"\x22" + b"\x2b" + struct.pack("<I", 1) + b"\x00",
        z + tzx_text(b"made for the fuzzer") + tzx_hardware([(0, 1, 0), (0, 3, 1)]) + tzx_custom(b"info"),
        z + tzx_standard(hdr) + tzx_header() + b"\x2a" + struct.pack("<I", 0),
        z + tzx_hardware([(0, 1, 3)]),
        z + b"\x20\x00\x00" + tzx_standard(data),
        tzx_header(major=2),
        z + b"\x15",
    ]

    # fuzz_tzx_blocks: pieces of [selector][length][body]; the selector indexes the target's IDS
    # (0 direct, 1 CSW, 2 generalized, 4 jump, 5 loop start, 6 loop end, 7 call, 8 return,
    # 9 select, 10 level, 11 message, 12 archive info, 13 snapshot, 14 Kansas City, 21 unknown).
    def piece(selector, body):
        return bytes([selector, len(body)]) + body
    symbols = bytes([0]) + u16(855) + u16(855) + bytes([0]) + u16(1710) + u16(1710)
    generalized = (u16(0) + struct.pack("<I", 1) + bytes([1, 1]) + struct.pack("<I", 16) + bytes([2, 2]) +
                   bytes([0]) + u16(2168) + bytes([0]) + u16(100) + symbols + b"\xa5\x5a")
    kansas = u16(0) + u16(1000) + u16(4) + u16(400) + u16(200) + bytes([0x24, 0x54]) + b"\x01\x80"
    corpus["fuzz_tzx_blocks"] = [
        piece(0, u16(79) + u16(10) + bytes([8]) + u24(3) + b"\xf0\x0f\x33"),
        piece(1, u16(10) + u24(44100) + bytes([1]) + struct.pack("<I", 4) + b"\x05\x0a\x00\x14\x00\x00\x00\x03"),
        piece(2, generalized) + piece(10, struct.pack("<I", 1) + b"\x01"),
        piece(5, u16(3)) + piece(14, kansas) + piece(6, b"") + piece(4, u16(0xFFFF)),
        piece(7, u16(2) + u16(2) + u16(3)) + piece(11, b"\x05\x02hi") + piece(8, b"") + piece(8, b""),
        piece(9, u16(3) + b"\x01\x00\x00") + piece(12, u16(2) + b"\x00\x01") + piece(13, b"\x00\x01\x00\x00\x42"),
        piece(21, b"\x00" * 8) + piece(4, u16(0)),
    ]
    # fuzz_csw: mode byte (bit 0 compressed, bit 1 compress here, bit 2 damage, bits 5-7 rate),
    # then the pulse data.
    corpus["fuzz_csw"] = [
        bytes([0x60]) + b"\x05\x0a\x00\x14\x00\x00\x00\x03" * 4,
        bytes([0x63]) + bytes(range(1, 200)),
        bytes([0x47]) + b"\x10" * 300,
        bytes([0x01]) + b"\x78\x9c\x03\x00",
        bytes([0xE0]) + b"\x00\xff\xff\xff\xff\x01",
    ]

    ram = ram_image()
    corpus["fuzz_snapshot_load"] = [
        v1_header() + ram,
        v1_header(compressed=True) + compress(ram) + b"\x00\xed\xed\x00",
        v23_file([(8, ram[:16384], False), (4, ram[16384:32768], False), (5, ram[32768:], True)]),
        v23_file([(0, b"\x00" * 100, False), (8, ram[:16384], False), (7, b"\x01" * 20, False)],
                 extra_length=54),
        v23_file([(8, ram[:16384], False)], extra_length=54, hardware=4),
        v1_header(compressed=True) + b"\xed\xed\x05\x41\xed\xed",
        v1_header()[:20],
    ]

    def sna(sp=0x8000, iff=0x04, im=1, border=2, pc=0x8000):
        head = (bytes([0x3F]) + u16(0x1111) + u16(0x2222) + u16(0x3333) + u16(0x4444) + u16(0x5555) +
                u16(0x6666) + u16(0x7777) + u16(0x5C3A) + u16(0x4000) + bytes([iff, 0x45]) + u16(0x1234) +
                u16(sp) + bytes([im, border]))
        image = bytearray(ram)
        for address, value in ((sp, pc & 0xFF), ((sp + 1) & 0xFFFF, pc >> 8)):
            if address >= 0x4000:
                image[address - 0x4000] = value
        return head + bytes(image)

    corpus["fuzz_sna_load"] = [
        sna(),
        sna(sp=0xFFFF, iff=0, im=2, border=7),
        sna(sp=0x4000, im=0),
        sna(im=3),
        sna()[:-1],
        bytes(131103),
        sna_128k(sna()[:27], 0x13),
        sna_128k(sna(im=2)[:27], 0x05),
    ]

    # The 128K's .z80 files: versions 3 and 2, the +2, bank 5 or 2 paged in, pages stored whole.
    corpus["fuzz_z80_128k_load"] = [
        z80_128k(),
        z80_128k(extra_length=23, hardware=3, latch=0x07, order=range(7, -1, -1)),
        z80_128k(extra_length=55, hardware=12, latch=0x3D, raw_banks=(5,)),
        z80_128k(hardware=5, latch=0x1A),
        z80_128k(order=range(7)),
        z80_128k()[:1000],
        corpus["fuzz_snapshot_load"][1],
        corpus["fuzz_snapshot_load"][2],
    ]
    corpus["fuzz_snapshot_load"] += [z80_128k(latch=0x0B), z80_128k(extra_length=23, hardware=12, latch=0x02)]

    # fuzz_sna_128k_load: [machine and length][length change][27-byte header][PC, latch, TR-DOS]
    # then bank bytes, repeated to fill the file.
    def sna_pieces(form, head, extension, banks=b"\x00\x01\xed\xff"):
        return bytes(form) + head + extension + banks
    head = sna()[:27]
    corpus["fuzz_sna_128k_load"] = [
        sna_pieces([0x00, 0], head, u16(0x8000) + b"\x10\x00"),
        sna_pieces([0x81, 0], head, u16(0x6000) + b"\x35\x00"),
        sna_pieces([0x80, 0], head, u16(0x1234) + b"\x02\x00"),
        sna_pieces([0x03, 0xFF], head, u16(0x8000) + b"\x10\x00"),
        sna_pieces([0x87, 0x01], head, u16(0x8000) + b"\x05\x00"),
        sna_pieces([0x80, 0], head, u16(0x8000) + b"\x10\x01"),
        sna_pieces([0x82, 0], head, b""),
    ]

    # fuzz_tzx_hardware: [machine][body of a 0x33 block, then further blocks]
    def hardware_body(entries):
        return bytes([len(entries)]) + b"".join(bytes(e) for e in entries)
    corpus["fuzz_tzx_hardware"] = [
        bytes([0]) + hardware_body([(0, 1, 0)]) + tzx_standard(hdr) + tzx_standard(data),
        bytes([1]) + hardware_body([(0, 3, 0)]) + tzx_standard(hdr) + tzx_standard(data),
        bytes([0]) + hardware_body([(0, 3, 1), (0, 4, 0)]) + tzx_turbo(data),
        bytes([1]) + hardware_body([(0, 1, 3), (0, 3, 3)]),
        bytes([1]) + hardware_body([(0, 1, 0), (0, 2, 3), (1, 2, 0)]) + tzx_hardware([(0, 5, 0)]),
        bytes([0]) + hardware_body([]),
        bytes([1]) + bytes([3, 0, 4]),
    ]

    screen = ram[:6912]
    corpus["fuzz_zip_load"] = [
        zip_archive([("readme.txt", b"hello", 0), ("game.z80", corpus["fuzz_snapshot_load"][1], 8)]),
        zip_archive([("GAME.SNA", corpus["fuzz_sna_load"][0], 0)], comment=b"made for the fuzzer"),
        zip_archive([("pic.scr", screen, 8), ("b.tap", tap_code, 8)]),
        zip_archive([("t.tzx", corpus["fuzz_tzx_play"][0], 8)]),
        zip_archive([("inner.zip", b"PK", 0), ("dir/", b"", 0)]),
        zip_archive([]),
    ]
    corpus["fuzz_screen_load"] = [screen, screen[:100], screen + b"extra", b""]

    # open_file: the first byte picks the name (see NAMES in the target), the rest is the file.
    corpus["fuzz_open_file"] = [
        bytes([0]) + corpus["fuzz_snapshot_load"][1],
        bytes([2]) + tap_basic,
        bytes([0x80 + 3]) + tap_corrupt,
        bytes([4]) + corpus["fuzz_tzx_play"][0],
        bytes([6]) + screen,
        bytes([0x80 + 7]) + screen[:10],
        bytes([8]) + tap_code,
        bytes([9]) + tap_code,
        bytes([11]) + b"text",
        bytes([13]), bytes([16]), bytes([17]), bytes([20]), bytes([21]),
        bytes([23]) + corpus["fuzz_sna_load"][0],
        bytes([0x80 + 24]) + corpus["fuzz_sna_load"][4],
        bytes([27]) + corpus["fuzz_zip_load"][0],
        bytes([0x80 + 28]) + corpus["fuzz_zip_load"][2],
    ]

    full = u16(0xFFFF)
    corpus["fuzz_help_decode"] = [
        full + help_stream(),
        full + b"\xff\x02\x21\x00\x02\x20",
        b"\x05\x00" + b"\xff\xff\x20",
        full + b"\x1f" * 40,
    ]

    corpus["fuzz_command_line"] = [
        b"tollvane.exe",
        b'"C:\\Program Files\\tollvane\\tollvane.exe" game.tap',
        b"a b c d e f g",
        b'a"b c"d  "" trailing   ',
        b'"unclosed quote here',
        b"   ",
        b"x\tb\\\"c",
    ]
    return corpus


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    for target, files in seeds().items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for i, data in enumerate(files):
            with open(os.path.join(folder, "seed_%02d" % i), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
