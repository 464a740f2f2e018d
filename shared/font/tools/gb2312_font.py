#!/usr/bin/python3
"""Writes the 16 x 16 two-byte glyph table of the JPEG text bands as a C++ source.

The glyphs come from X11 bitmap fonts in the (optionally gzipped) PCF format:
  - the GB2312 font gives the 87 x 94 cells of the lead bytes 0xA1..0xF7 and trail bytes
    0xA1..0xFE (a GL-encoded font, "gb2312.80", is looked up with both bytes less 0x80); only
    the codes GB2312 assigns get a glyph, so the extra rows of a GB8565 font stay blank;
  - the optional extra font and code give the one cell after them (the pair 0x95 0x4E, the
    character U+6607, which GB2312 lacks; a Big5 font has it at 0xAA 0x40).

Cell layout: 32 bytes, the left eight columns of rows 0..15, then the right eight columns;
most significant bit leftmost. Each glyph sits on the font's baseline (the row of the font
ascent) at its left bearing; pixels outside the 16 x 16 cell are dropped and counted.

Usage: gb2312_font.py --font F.pcf.gz [--extra-font E.pcf.gz --extra-code AA40] --out table.cpp
"""

import argparse
import gzip
import struct
import sys

PCF_MAGIC = b"\x01fcp"
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100
NO_GLYPH = 0xFFFF

CELL = 16
LEADS = 87
TRAILS = 94
CELL_BYTES = 32


class FontError(Exception):
    pass


class Reader:
    """Reads one PCF table; every table carries its own format word and byte order."""

    def __init__(self, data, offset, size):
        # Some fonts state a table size that runs past the end of the file (the accelerators
        # sized as if they carried ink bounds): what is read is checked against both ends.
        if offset < 0 or size < 4 or offset + 4 > len(data):
            raise FontError("table outside the file")
        self.data = data
        self.pos = offset
        self.end = min(offset + size, len(data))
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos += 4
        self.order = ">" if self.format & (1 << 2) else "<"

    def take(self, code):
        size = struct.calcsize(code)
        if self.pos + size > self.end:
            raise FontError("table is truncated")
        values = struct.unpack_from(self.order + code, self.data, self.pos)
        self.pos += size
        return values

    def bytes(self, count):
        if count < 0 or self.pos + count > self.end:
            raise FontError("table is truncated")
        out = self.data[self.pos:self.pos + count]
        self.pos += count
        return out


class PcfFont:
    def __init__(self, path):
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            data = f.read()
        if data[:4] != PCF_MAGIC:
            raise FontError(f"{path}: not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        if count <= 0 or 8 + 16 * count > len(data):
            raise FontError(f"{path}: bad table directory")
        self.tables = {}
        for i in range(count):
            kind, _fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            self.tables[kind] = (offset, size)
        self.data = data
        self.path = path
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()
        self._read_accelerators()

    def _table(self, kind, name):
        if kind not in self.tables:
            raise FontError(f"{self.path}: no {name} table")
        return Reader(self.data, *self.tables[kind])

    def _read_metrics(self):
        r = self._table(PCF_METRICS, "metrics")
        self.metrics = []
        if r.format & PCF_COMPRESSED_METRICS:
            (n,) = r.take("h")
            for _ in range(n):
                lsb, rsb, width, ascent, descent = (v - 0x80 for v in r.take("5B"))
                self.metrics.append((lsb, rsb, width, ascent, descent))
        else:
            (n,) = r.take("i")
            for _ in range(n):
                lsb, rsb, width, ascent, descent, _attr = r.take("5hH")
                self.metrics.append((lsb, rsb, width, ascent, descent))

    def _read_bitmaps(self):
        r = self._table(PCF_BITMAPS, "bitmaps")
        (n,) = r.take("i")
        if n != len(self.metrics):
            raise FontError(f"{self.path}: {n} bitmaps for {len(self.metrics)} metrics")
        self.offsets = r.take(f"{n}i")
        sizes = r.take("4i")
        self.pad = 1 << (r.format & 3)
        self.bitmap = bytearray(r.bytes(sizes[r.format & 3]))
        self.normalise(r.format)

    def normalise(self, fmt):
        """Turns the bitmap into most significant bit and byte first."""
        if not fmt & (1 << 3):
            table = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))
            self.bitmap = bytearray(self.bitmap.translate(table))
        unit = 1 << ((fmt >> 4) & 3)
        msb_bytes = bool(fmt & (1 << 2))
        msb_bits = bool(fmt & (1 << 3))
        if unit > 1 and msb_bytes != msb_bits:
            b = self.bitmap
            for i in range(0, len(b) - unit + 1, unit):
                b[i:i + unit] = b[i:i + unit][::-1]

    def _read_encodings(self):
        r = self._table(PCF_BDF_ENCODINGS, "encodings")
        self.min2, self.max2, self.min1, self.max1, _default = r.take("5h")
        n = (self.max2 - self.min2 + 1) * (self.max1 - self.min1 + 1)
        if n <= 0:
            raise FontError(f"{self.path}: empty encodings")
        self.index = r.take(f"{n}H")

    def _read_accelerators(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        r = self._table(kind, "accelerators")
        r.take("8B")  # flags
        self.ascent, self.descent, _italic = r.take("3i")

    def glyph_index(self, byte1, byte2):
        if not (self.min1 <= byte1 <= self.max1 and self.min2 <= byte2 <= self.max2):
            return None
        i = self.index[(byte1 - self.min1) * (self.max2 - self.min2 + 1) + (byte2 - self.min2)]
        return None if i == NO_GLYPH or i >= len(self.metrics) else i

    def cell(self, byte1, byte2):
        """The 32-byte cell of a code and the count of pixels dropped; None when absent."""
        i = self.glyph_index(byte1, byte2)
        if i is None:
            return None, 0
        lsb, rsb, _width, ascent, descent = self.metrics[i]
        w, h = rsb - lsb, ascent + descent
        stride = ((w + 7) // 8 + self.pad - 1) // self.pad * self.pad
        base = self.offsets[i]
        if w < 0 or h < 0 or base < 0 or base + stride * h > len(self.bitmap):
            raise FontError(f"{self.path}: glyph {i} outside the bitmap")
        out = bytearray(CELL_BYTES)
        dropped = 0
        top = self.ascent - ascent
        for row in range(h):
            for col in range(w):
                if not self.bitmap[base + row * stride + col // 8] & (0x80 >> (col % 8)):
                    continue
                y, x = top + row, lsb + col
                if not (0 <= y < CELL and 0 <= x < CELL):
                    dropped += 1
                    continue
                out[(x // 8) * 16 + y] |= 0x80 >> (x % 8)
        return out, dropped


def gl_or_gr(font, byte):
    """GB2312 fonts are GL (0x21..0x7E) or GR (0xA1..0xFE) encoded; the font says which."""
    return byte - 0x80 if font.max1 < 0x80 else byte


def assigned(lead, trail):
    try:
        bytes((lead, trail)).decode("gb2312")
        return True
    except UnicodeDecodeError:
        return False


def build(args):
    font = PcfFont(args.font)
    table = bytearray()
    found = dropped = 0
    for lead in range(0xA1, 0xA1 + LEADS):
        for trail in range(0xA1, 0xA1 + TRAILS):
            cell, lost = None, 0
            if assigned(lead, trail) and (lead, trail) != (0xA1, 0xA1):
                cell, lost = font.cell(gl_or_gr(font, lead), gl_or_gr(font, trail))
            if cell is None:
                cell, lost = bytearray(CELL_BYTES), 0  # glyph 0 stays blank
            else:
                found += 1
            dropped += lost
            table += cell
    extra = bytearray(CELL_BYTES)
    if args.extra_font:
        code = int(args.extra_code, 16)
        cell, lost = PcfFont(args.extra_font).cell(code >> 8, code & 0xFF)
        if cell is None:
            raise FontError(f"{args.extra_font}: no glyph for {args.extra_code}")
        extra, dropped = cell, dropped + lost
    table += extra
    return table, found, dropped


def write(path, table):
    lines = [
        "// Generated by shared/font/tools/gb2312_font.py from the X11 bitmap fonts; do not edit.",
        '#include "shared/font/JpegWideFont.h"',
        "",
        'extern "C" {',
        "",
        "const int32_t jpegenc_wide_font_drawn = 1;",
        "",
        "const uint8_t jpegenc_wide_font[JPEGENC_WIDE_FONT_BYTES] = {",
    ]
    for i in range(0, len(table), CELL_BYTES):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in table[i:i + CELL_BYTES]) + ",")
    lines += ["};", "", '}  // extern "C"', ""]
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--font", required=True)
    p.add_argument("--extra-font")
    p.add_argument("--extra-code", default="AA40")
    p.add_argument("--out", required=True)
    args = p.parse_args()
    try:
        table, found, dropped = build(args)
    except (OSError, FontError, struct.error) as e:
        print(f"gb2312_font: {e}", file=sys.stderr)
        return 1
    write(args.out, table)
    print(f"gb2312_font: {found} glyphs, {dropped} pixels outside their cells")
    return 0


if __name__ == "__main__":
    sys.exit(main())
