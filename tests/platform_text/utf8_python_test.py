#!/usr/bin/python3
"""Holds the layer's UTF-8 reader and writer to Python's codecs: UTF-8 decoded with
replacement (one U+FFFD per maximal invalid subpart, as Unicode recommends), then
Windows-1252 with the five bytes it leaves undefined taken as the C1 controls of the same
value and everything else it lacks as the program's stand-in byte.
Usage: utf8_python_test.py PATH_TO_utf8_convert"""
import os
import random
import struct
import subprocess
import sys

UNMAPPABLE = 0xBF
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def expected_1252(data: bytes) -> bytes:
    out = bytearray()
    for ch in data.decode('utf-8', errors='replace'):
        cp = ord(ch)
        if cp in UNDEFINED:
            out.append(cp)
            continue
        try:
            out += ch.encode('cp1252')
        except UnicodeEncodeError:
            out.append(UNMAPPABLE)
    return bytes(out)


def expected_utf8(data: bytes) -> bytes:
    return ''.join(chr(b) if b in UNDEFINED else bytes([b]).decode('cp1252')
                   for b in data).encode('utf-8')


def convert(tool, records, *args):
    stdin = b''.join(struct.pack('<I', len(r)) + r for r in records)
    run = subprocess.run([tool, *args], input=stdin, capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit(f'{tool} exited {run.returncode}: {run.stderr.decode(errors="replace")}')
    out, data = [], run.stdout
    while data:
        (n,) = struct.unpack_from('<I', data)
        out.append(data[4:4 + n])
        data = data[4 + n:]
    if len(out) != len(records):
        sys.exit(f'{tool} gave {len(out)} records for {len(records)}')
    return out


def main():
    tool = sys.argv[1]
    seed = int.from_bytes(os.urandom(4), 'little')
    rng = random.Random(seed)
    edges = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
             0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF]
    records = [bytes([a, b]) for a in range(256) for b in range(256)]
    records += [bytes([a, b, c]) for a in edges for b in edges for c in edges]
    records += [bytes(rng.randrange(0x70, 0x100) for _ in range(rng.randrange(25)))
                for _ in range(20000)]
    # Text the code page holds and text it lacks, as a desktop would hand it over.
    records += [''.join(chr(rng.choice([rng.randrange(0x20, 0x250), rng.randrange(0x2000, 0x2200),
                                        rng.randrange(0x10000, 0x10400)]))
                        for _ in range(rng.randrange(12))).encode('utf-8') for _ in range(5000)]
    failures = 0
    for record, got in zip(records, convert(tool, records)):
        want = expected_1252(record)
        if got != want and failures < 10:
            print(f'{record.hex(" ")}: got {got.hex(" ")}, Python gives {want.hex(" ")}')
        failures += got != want
    singles = [bytes([b]) for b in range(256)] + [bytes(range(256))]
    for record, got in zip(singles, convert(tool, singles, '--to-utf8')):
        want = expected_utf8(record)
        if got != want and failures < 10:
            print(f'{record.hex(" ")} to UTF-8: got {got.hex(" ")}, Python gives {want.hex(" ")}')
        failures += got != want
    print(f'{len(records) + len(singles)} records, {failures} differ (seed {seed})')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
