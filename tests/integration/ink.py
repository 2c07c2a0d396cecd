#!/usr/bin/env python3
"""Prints how many pixels of a PNG image differ from its background.

The background is the most frequent pixel value, so a blank page prints 0.
Reads the colour types and bit depths that Ghostscript's png16m device and
hp2xx write (grey, RGB, palette, with or without alpha; 1 to 8 bits).
"""
import struct
import sys
import zlib
from collections import Counter


def pixels(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if interlace:
        raise ValueError('interlaced images are not read')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = channels * depth
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if bits >= 8:
            for x in range(width):
                yield bytes(line[x * step:(x + 1) * step])
        else:
            for x in range(width):
                bit = x * bits
                yield (line[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)


def main():
    counts = Counter(pixels(sys.argv[1]))
    print(sum(counts.values()) - counts.most_common(1)[0][1])


if __name__ == '__main__':
    main()
