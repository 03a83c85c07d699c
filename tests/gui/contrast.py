#!/usr/bin/python3
"""Contrast of the parts of a screenshot, by the WCAG 2.1 formula.

Usage: contrast.py SHOT.ppm SIDE TARGET...
Each TARGET is "kind|name|numbers", the numbers in hundredths of SIDE (the
window's square):
  text|name|x0 y0 x1 y1   the most common colour of the box is the
                          background; the pixel that stands out most from
                          it is the ink
  icon|name|x0 y0 x1 y1   the same, for an icon on its fill
  pair|name|x y x2 y2     two solid points, a shape and what surrounds it
  hscan|name|y x0 x1      a line across an edge: its runs of one colour; the
  vscan|name|x y0 y1      second run is the subject, checked against the
                          runs on both sides of it (what it touches); a
                          range may run backwards
  height|name|x0 y0 x1 y1 the height in pixels of the first band of rows
                          that hold ink (3:1 against the box's commonest
                          colour): a line of text
Prints one line per TARGET: "kind name ratio #subject #other", with the
subject's width in pixels after a scan ("kind name none: runs" when fewer
than three runs cross it); "height name pixels" for a height.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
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
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", "8-bit P6 only"
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos:pos + 3 * w * h]


def linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def hexof(rgb):
    return "#%02x%02x%02x" % rgb


class Shot:
    def __init__(self, path, side):
        self.w, self.h, self.px = read_ppm(path)
        self.u = side / 100.0

    def at(self, x, y):
        x, y = int(x), int(y)
        if not (0 <= x < self.w and 0 <= y < self.h):
            raise SystemExit("point %d,%d outside the %dx%d shot" % (x, y, self.w, self.h))
        i = 3 * (y * self.w + x)
        return tuple(self.px[i:i + 3])

    def box(self, x0, y0, x1, y1):
        u = self.u
        return [self.at(x, y) for y in range(int(y0 * u), int(y1 * u)) for x in range(int(x0 * u), int(x1 * u))]

    def line(self, points):
        # Runs of one colour (within 12 a channel of the run's first pixel);
        # runs of a pixel or two are edges, dropped.
        runs = []
        for p in points:
            if runs and max(abs(a - b) for a, b in zip(p, runs[-1][0])) <= 12:
                runs[-1][1] += 1
            else:
                runs.append([p, 1])
        return [r for r in runs if r[1] > 2]


def measure(shot, target):
    kind, name, numbers = target.split("|")
    n = [float(v) for v in numbers.split()]
    u = shot.u
    if kind in ("text", "icon"):
        pixels = shot.box(*n)
        counts = {}
        for p in pixels:
            counts[p] = counts.get(p, 0) + 1
        back = max(counts, key=counts.get)
        ink = max(pixels, key=lambda p: ratio(p, back))
        if ratio(ink, back) < 1.2:
            raise SystemExit("%s: nothing drawn in the box" % name)
        return "%s %s %.2f %s %s" % (kind, name, ratio(ink, back), hexof(ink), hexof(back))
    if kind == "pair":
        a, b = shot.at(n[0] * u, n[1] * u), shot.at(n[2] * u, n[3] * u)
        return "%s %s %.2f %s %s" % (kind, name, ratio(a, b), hexof(a), hexof(b))
    if kind == "height":
        pixels = shot.box(*n)
        counts = {}
        for p in pixels:
            counts[p] = counts.get(p, 0) + 1
        back = max(counts, key=counts.get)
        width = int(n[2] * u) - int(n[0] * u)
        rows = [any(ratio(p, back) >= 3 for p in pixels[i:i + width]) for i in range(0, len(pixels), width)]
        if True not in rows:
            raise SystemExit("%s: no ink in the box" % name)
        first = rows.index(True)
        last = first
        while last + 1 < len(rows) and rows[last + 1]:
            last += 1
        return "%s %s %d" % (kind, name, last - first + 1)
    if kind == "hscan":
        span = range(int(n[1] * u), int(n[2] * u), 1 if n[2] >= n[1] else -1)
        runs = shot.line([shot.at(x, n[0] * u) for x in span])
    elif kind == "vscan":
        span = range(int(n[1] * u), int(n[2] * u), 1 if n[2] >= n[1] else -1)
        runs = shot.line([shot.at(n[0] * u, y) for y in span])
    else:
        raise SystemExit("no such kind: " + kind)
    if len(runs) < 3:
        return "%s %s none: %s" % (kind, name, " ".join(hexof(r[0]) for r in runs))
    subject, width = runs[1]
    sides = (runs[0][0], runs[2][0])
    worse = min(sides, key=lambda c: ratio(subject, c))
    return "%s %s %.2f %s %s %d" % (kind, name, ratio(subject, worse), hexof(subject), hexof(worse), width)


def main():
    shot = Shot(sys.argv[1], float(sys.argv[2]))
    for target in sys.argv[3:]:
        print(measure(shot, target))


if __name__ == "__main__":
    main()
