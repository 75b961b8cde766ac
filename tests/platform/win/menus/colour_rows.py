"""colour_rows.py - pictures of a window of the Windows program (PPM, P6 or
P3, 255 the largest sample), as edit_menu.sh reads them.

    colour_rows.py bars PICTURE   the number of colour bars at the end of an
                                  Edit menu (at most 17) and the largest step
                                  from one bar's top to the next, in pixels
    colour_rows.py bar PICTURE    whether the window shows its menu bar: "1"
                                  when its top 20 rows hold dark (text)
                                  pixels, else "0"

A colour bar is drawn with a grey frame (128, 128, 128): its top and bottom
edges are rows whose pixel a quarter into the menu is that grey where the row
above is not. The separators above them are grey lines too: only the last 17
bars count.
"""
import sys


def read_ppm(name):
    with open(name, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    if kind == b"P6":
        samples = data[pos + 1:pos + 1 + 3 * width * height]
    else:
        samples = bytes(int(v) for v in data[pos:].split())
    return width, height, samples


def main():
    width, height, samples = read_ppm(sys.argv[2])
    if sys.argv[1] == "bar":
        dark = any(max(samples[i:i + 3]) < 100 for i in range(0, 3 * width * min(height, 20), 3))
        print(1 if dark else 0)
        return
    x = width // 4
    grey = lambda y: tuple(samples[3 * (y * width + x):3 * (y * width + x) + 3]) == (128, 128, 128)
    edges = [y for y in range(1, height) if grey(y) and not grey(y - 1)][-34:]
    tops = edges[0::2]  # a bar's frame has a top and a bottom edge
    steps = [b - a for a, b in zip(tops, tops[1:])]
    print(len(tops), max(steps) if steps else 0)


main()
