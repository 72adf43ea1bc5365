#!/usr/bin/env python3
"""Writes src/pc/vga_font.inc, the VGA's 8 x 16 character set in code page 437 order,
from the VGA16 console fonts of Debian's console-setup-linux package (the u_vga16 font
by Dmitry Bolkhovityanov; licence in docs/vga-font.md).

Usage: scripts/vga_font.py FONT_DIR > src/pc/vga_font.inc
FONT_DIR holds Uni2-VGA16.psf.gz and FullGreek-VGA16.psf.gz, e.g. /usr/share/consolefonts
with the package installed, or the folder that
  apt-get download console-setup-linux && dpkg-deb -x console-setup-linux_*.deb x
leaves under x/usr/share/consolefonts.
"""
import gzip
import struct
import sys

# Code page 437 as Unicode: codes 0x01-0x1F and 0x7F are the PC's graphic glyphs.
LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = LOW + bytes(range(0x20, 0x7F)).decode("ascii") + "⌂" + bytes(range(0x80, 0x100)).decode("cp437")
# Where a font lacks a glyph under its usual code point, the same shape's other name.
ALTERNATES = {"►": "▶", "◄": "◀"}


def load_psf1(path):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 16 or not mode & 2:
        sys.exit(f"{path}: not an 8 x 16 font with a Unicode table")
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + 16 * i : 4 + 16 * (i + 1)] for i in range(count)]
    table, at = {}, 4 + 16 * count
    for index in range(count):
        while True:
            (code,) = struct.unpack_from("<H", data, at)
            at += 2
            if code == 0xFFFF:
                break
            if code != 0xFFFE:
                table.setdefault(chr(code), glyphs[index])
    return table


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    fonts = [load_psf1(f"{sys.argv[1]}/{name}") for name in ("Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz")]
    print('R"font(')
    print("# The VGA's character set: 256 glyphs of 8 x 16 pixels in code page 437 order, from")
    print("# the VGA16 console fonts of Debian's console-setup-linux (licence: docs/vga-font.md),")
    print("# written by scripts/vga_font.py. A line: the code, then 16 bytes in hex, the top")
    print("# pixel row first, bit 7 the leftmost pixel.")
    for code, char in enumerate(CP437):
        if code == 0 or code == 0xFF:
            glyph = bytes(16)  # blank, as on the PC
        else:
            glyph = next((f[c] for c in (char, ALTERNATES.get(char, "")) for f in fonts if c in f), None)
            if glyph is None:
                sys.exit(f"no glyph for code {code:#04x} ({char})")
        print(f"{code:02x} " + " ".join(f"{b:02x}" for b in glyph))
    print(')font"')


main()
