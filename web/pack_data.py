#!/usr/bin/env python3
"""Packs the page's data files (fonts, BKGND.BMP) into one download, tavrin.data.

The file opens with a 32-bit little-endian length and that many bytes of JSON, a list of
[path in the program's file system, start, end] with offsets after the index; the files'
bytes follow. page.js puts each file into the file system as a view of the download.
   pack_data.py OUT SOURCE@PATH...
"""
import json
import struct
import sys

out, pairs = sys.argv[1], sys.argv[2:]
blobs, index, at = [], [], 0
for pair in pairs:
    source, _, target = pair.rpartition('@')
    with open(source, 'rb') as f:
        data = f.read()
    index.append([target, at, at + len(data)])
    blobs.append(data)
    at += len(data)
head = json.dumps(index, separators=(',', ':')).encode()
with open(out, 'wb') as f:
    f.write(struct.pack('<I', len(head)) + head + b''.join(blobs))
