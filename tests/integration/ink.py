#!/usr/bin/env python3
"""Prints how many pixels of a PNG image differ from its background.

The background is the most frequent pixel value, so a blank page prints 0.
Reads the colour types and bit depths that Ghostscript's png16m device and
hp2xx write (grey, RGB, palette, with or without alpha; 1 to 8 bits).

  ink.py --labels LABELLED UNLABELLED

compares one page drawn with and without its labels and prints two numbers:
the pixels of label ink (ink only in LABELLED), and how many of them lie
outside every box.  The boxes are the small pieces of ink of UNLABELLED
(each piece's bounding rectangle); the page frame is too large to count.
"""
import struct
import sys
import zlib
from collections import Counter


def size(path):
    data = open(path, 'rb').read()
    width, height = struct.unpack('>II', data[16:24])
    return width, height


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


def ink_mask(path):
    values = list(pixels(path))
    background = Counter(values).most_common(1)[0][0]
    return [value != background for value in values]


def pieces(mask, width, height):
    """Bounding rectangles (x0, y0, x1, y1) of the 8-connected pieces of ink."""
    seen = bytearray(len(mask))
    found = []
    for start in range(len(mask)):
        if not mask[start] or seen[start]:
            continue
        seen[start] = 1
        stack, box = [start], [width, height, -1, -1]
        while stack:
            at = stack.pop()
            x, y = at % width, at // width
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < width and 0 <= ny < height:
                        near = ny * width + nx
                        if mask[near] and not seen[near]:
                            seen[near] = 1
                            stack.append(near)
        found.append(tuple(box))
    return found


def labels(labelled, unlabelled):
    width, height = size(labelled)
    if size(unlabelled) != (width, height):
        raise ValueError('the two pages differ in size')
    drawn, bare = ink_mask(labelled), ink_mask(unlabelled)
    boxes = [b for b in pieces(bare, width, height)
             if (b[2] - b[0]) * 4 < width and (b[3] - b[1]) * 4 < height]
    total = outside = 0
    for at in range(len(drawn)):
        if drawn[at] and not bare[at]:
            total += 1
            x, y = at % width, at // width
            if not any(b[0] <= x <= b[2] and b[1] <= y <= b[3] for b in boxes):
                outside += 1
    return total, outside


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--labels':
        print(*labels(sys.argv[2], sys.argv[3]))
        return
    counts = Counter(pixels(sys.argv[1]))
    print(sum(counts.values()) - counts.most_common(1)[0][1])


if __name__ == '__main__':
    main()
