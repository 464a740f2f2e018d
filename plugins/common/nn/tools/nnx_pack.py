#!/usr/bin/python3
"""Writes model packages of the neural-network framework (plugins/common/nn).

A package is a 1792-byte header stored plain, followed by at most 16 sections stored scrambled
with a 64-byte model key: the network configuration (JSON), the version configuration (JSON), one
2048-byte CNN descriptor per inference node pointing at its CNN data block (the bytes that the
inference engine takes; for the NPU stand-in, its model container), and extension messages that
readers skip. Every scrambled byte at package position P is plain[P] XOR key[P mod 64]; two CRC-32
values cover the header (checksum fields zero) and every section and CNN data block, once as
stored and once plain, in the order of the section table.

usage:
  nnx_pack.py genkey KEY_FILE
      Draws a random 64-byte model key and writes its Base64 text (88 characters) to KEY_FILE.
  nnx_pack.py pack --key KEY_FILE --out PACKAGE --net-config JSON_FILE
                   [--version-cfg JSON_FILE] [--cnn NODE=DATA_FILE]... [--ext FILE]...
                   [--minor N] [--order table|reverse] [--gap BYTES] [--junk-version-bytes]
      NODE is the "name" of the inference node that runs DATA_FILE. --order reverse places the
      sections in the reverse of their table order and --gap leaves that many filler bytes after
      the header; neither changes what a reader gets.

As a module: build_package(key, sections, ...) returns the bytes of a package; sections are
net_config(text), version_config(text), cnn(name, data) and ext(data).
"""
import argparse
import base64
import os
import struct
import sys
import zlib

import numpy as np

HEADER_SIZE = 1792
KEY_SIZE = 64
CNN_DESC_SIZE = 2048
MAX_SECTIONS = 16
SECT_CNN, SECT_VERSION, SECT_NET, SECT_EXT = 0, 1, 2, 4


def net_config(text):
    return (SECT_NET, text.encode("utf-8") + b"\0")


def version_config(text):
    return (SECT_VERSION, text.encode("utf-8") + b"\0")


def cnn(name, data):
    if len(name.encode()) > 31:
        raise ValueError("CNN section name %r is longer than 31 bytes" % name)
    return (SECT_CNN, name, bytes(data))


def ext(data):
    return (SECT_EXT, bytes(data))


def scramble(data, key, position):
    """data XOR the key in the phase of its package position (the same operation unscrambles)."""
    if not data:
        return b""
    phase = np.frombuffer(key, np.uint8)
    index = (np.arange(len(data), dtype=np.uint64) + np.uint64(position)) % np.uint64(KEY_SIZE)
    return (np.frombuffer(data, np.uint8) ^ phase[index]).tobytes()


def cnn_descriptor(name, offset, size):
    desc = bytearray(CNN_DESC_SIZE)
    struct.pack_into("<III", desc, 0, 0, offset & 0xFFFFFFFF, size & 0xFFFFFFFF)
    raw = name.encode()
    desc[12:12 + len(raw)] = raw
    struct.pack_into("<II", desc, 44, offset >> 32, size >> 32)
    return bytes(desc)


def build_package(key, sections, minor=2, order="table", gap=0, junk_version_bytes=False):
    if len(key) != KEY_SIZE:
        raise ValueError("a model key has 64 bytes")
    if len(sections) > MAX_SECTIONS:
        raise ValueError("a package holds at most 16 sections")
    # Table entries in table order: (type, plain bytes); CNN descriptors get their data later.
    entries = []
    for s in sections:
        if s[0] == SECT_CNN:
            entries.append([SECT_CNN, None, s[1], s[2]])
        else:
            entries.append([s[0], s[1], None, None])
    placement = list(range(len(entries)))
    if order == "reverse":
        placement.reverse()
    elif order != "table":
        raise ValueError("order is table or reverse")
    position = HEADER_SIZE + gap
    positions = [0] * len(entries)
    for k in placement:
        positions[k] = position
        position += CNN_DESC_SIZE if entries[k][0] == SECT_CNN else len(entries[k][1])
    data_positions = {}
    for k, e in enumerate(entries):
        if e[0] == SECT_CNN:
            position = (position + 63) // 64 * 64
            data_positions[k] = position
            position += len(e[3])
            e[1] = cnn_descriptor(e[2], data_positions[k], len(e[3]))
    total = position

    body = bytearray(total)
    body[HEADER_SIZE:HEADER_SIZE + gap] = b"\xA5" * gap
    crc_en = crc_or = 0
    header = bytearray(HEADER_SIZE)
    struct.pack_into("<4sBBBBIII", header, 0, b"NNVZ", 0xAB if junk_version_bytes else 0, minor, 1,
                     0xCD if junk_version_bytes else 0, HEADER_SIZE, total & 0xFFFFFFFF,
                     len(entries))
    struct.pack_into("<II", header, 28, 0, 0)
    struct.pack_into("<I", header, 36, total >> 32)
    for k, e in enumerate(entries):
        size = len(e[1])
        struct.pack_into("<IIiI", header, 512 + 16 * k, e[0], positions[k] & 0x7FFFFFFF, size,
                         positions[k] >> 31)
    crc_en = zlib.crc32(bytes(header), crc_en)
    crc_or = zlib.crc32(bytes(header), crc_or)
    for k, e in enumerate(entries):
        if e[0] == SECT_EXT:
            body[positions[k]:positions[k] + len(e[1])] = e[1]
            continue
        stored = scramble(e[1], key, positions[k])
        body[positions[k]:positions[k] + len(stored)] = stored
        crc_en = zlib.crc32(stored, crc_en)
        crc_or = zlib.crc32(e[1], crc_or)
        if e[0] == SECT_CNN:
            at = data_positions[k]
            stored = scramble(e[3], key, at)
            body[at:at + len(stored)] = stored
            crc_en = zlib.crc32(stored, crc_en)
            crc_or = zlib.crc32(e[3], crc_or)
    struct.pack_into("<II", header, 20, crc_en, crc_or)
    body[0:HEADER_SIZE] = header
    return bytes(body)


def read_key(path):
    with open(path, "rb") as f:
        text = f.read().strip()
    key = base64.b64decode(text, validate=True)
    if len(key) != KEY_SIZE:
        raise ValueError("%s does not hold a 64-byte key" % path)
    return key


def write_key(path):
    with open(path, "wb") as f:
        f.write(base64.b64encode(os.urandom(KEY_SIZE)))


def main(argv):
    parser = argparse.ArgumentParser(description="Writes model packages of the framework.")
    sub = parser.add_subparsers(dest="command", required=True)
    gen = sub.add_parser("genkey", help="draw a model key")
    gen.add_argument("key_file")
    pack = sub.add_parser("pack", help="write a package")
    pack.add_argument("--key", required=True, help="file with the Base64 model key")
    pack.add_argument("--out", required=True, help="package to write")
    pack.add_argument("--net-config", required=True, help="network configuration (JSON file)")
    pack.add_argument("--version-cfg", help="version configuration (JSON file)")
    pack.add_argument("--cnn", action="append", default=[], metavar="NODE=FILE",
                      help="CNN data block of an inference node")
    pack.add_argument("--ext", action="append", default=[], metavar="FILE",
                      help="extension message")
    pack.add_argument("--minor", type=int, default=2)
    pack.add_argument("--order", choices=("table", "reverse"), default="table")
    pack.add_argument("--gap", type=int, default=0)
    pack.add_argument("--junk-version-bytes", action="store_true")
    args = parser.parse_args(argv)
    if args.command == "genkey":
        write_key(args.key_file)
        return 0
    sections = []
    if args.version_cfg:
        with open(args.version_cfg, encoding="utf-8") as f:
            sections.append(version_config(f.read()))
    with open(args.net_config, encoding="utf-8") as f:
        sections.append(net_config(f.read()))
    for item in args.cnn:
        name, sep, path = item.partition("=")
        if not sep:
            parser.error("--cnn takes NODE=FILE")
        with open(path, "rb") as f:
            sections.append(cnn(name, f.read()))
    for path in args.ext:
        with open(path, "rb") as f:
            sections.append(ext(f.read()))
    data = build_package(read_key(args.key), sections, args.minor, args.order, args.gap,
                         args.junk_version_bytes)
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
