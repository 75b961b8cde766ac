#!/usr/bin/env python3
"""picture.py - reads pictures of windows: binary PPM files with samples of
one byte, as "xwd -id W | xwdtopnm | pnmdepth 255" writes them.

  picture.py size PICTURE     its width and height
  picture.py bands PICTURE    the number of bands of rows that hold dark
                              (text) pixels, from top to bottom
  picture.py differ A B       the number of pixels that differ in the area
                              both pictures cover
"""
import sys


def read(name):
    with open(name, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"picture.py: {name} is no PPM picture of byte samples")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise SystemExit(f"picture.py: {name} is cut short")
    return width, height, pixels


def row(picture, y):
    width, _, pixels = picture
    return pixels[y * width * 3:(y + 1) * width * 3]


def dark(samples):
    return any(max(samples[i:i + 3]) < 128 for i in range(0, len(samples), 3))


def bands(picture):
    count, inside = 0, False
    for y in range(picture[1]):
        d = dark(row(picture, y))
        count += d and not inside
        inside = d
    return count


def differ(a, b):
    width, height = min(a[0], b[0]), min(a[1], b[1])
    count = 0
    for y in range(height):
        ra, rb = row(a, y)[:width * 3], row(b, y)[:width * 3]
        if ra != rb:
            count += sum(ra[i:i + 3] != rb[i:i + 3] for i in range(0, width * 3, 3))
    return count


def main(argv):
    if len(argv) == 3 and argv[1] == "size":
        w, h, _ = read(argv[2])
        print(w, h)
    elif len(argv) == 3 and argv[1] == "bands":
        print(bands(read(argv[2])))
    elif len(argv) == 4 and argv[1] == "differ":
        print(differ(read(argv[2]), read(argv[3])))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
