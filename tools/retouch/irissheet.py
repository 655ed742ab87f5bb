#!/usr/bin/env python3
"""The sample portrait with light blue irises through every shipped style, eyes enlarged.

    tools/retouch/irissheet.py SHEET.png RETOUCH [RETOUCH ...]

The fixture: data/samples/grace_hopper.jpg with the hand-placed iris circles of
tools/makeupfx/iris-hand-circles.txt tinted light blue (the photo's own luma texture kept) where
they lie inside the hand-placed eye outline (testdata/engine/outline/grace_hopper.txt, the lids
cover the rest). Each retouch program (a build's build/bin/retouch, before and after a change) runs
natural, soft-glow, evening and slim on it. Printed per program, style and eye: the share of the
eye box's iris-coloured pixels (chroma over 12, hue within 30 degrees of the tint's) still there,
their mean chroma and hue (full-range BT.601 U and V). The sheet: a row for the fixture, then one
per program and style, both eyes enlarged four times.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "outlineeval"))
from turnsheet import read_ppm, write_png  # noqa: E402
from rollsheet import read_bmp, write_bmp  # noqa: E402

STYLES = ["natural", "soft-glow", "evening", "slim"]
TINT = (130, 185, 215)  # R G B of the light blue
BOXES = [(200, 176, 246, 200), (284, 172, 334, 198)]  # around each eye, x0 y0 x1 y1


def hand_eyes():
    pts = []
    with open(os.path.join(ROOT, "testdata", "engine", "outline", "grace_hopper.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                x, y = line.split()[:2]
                pts.append((int(x), int(y)))
    return [pts[39:51], pts[51:63]]


def hand_irises():
    irises, photo = [], None
    with open(os.path.join(ROOT, "tools", "makeupfx", "iris-hand-circles.txt")) as f:
        for line in f:
            p = line.split()
            if p and p[0] == "photo":
                photo = p[1]
            elif p and p[0] == "iris" and photo == "data/samples/grace_hopper.jpg":
                irises.append((float(p[2]), float(p[3]), float(p[4])))
    return irises


def inside(poly, x, y):
    c = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            c = not c
    return c


def fixture():
    w, h, px = read_ppm(os.path.join(ROOT, "data", "samples", "grace_hopper.jpg"))
    for poly, (cx, cy, r) in zip(hand_eyes(), hand_irises()):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x - cx, y - cy)
                if d > r or d < 2.5 or not inside(poly, x, y):
                    continue
                i = (y * w + x) * 3
                luma = 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2]
                g = 0.85 + 0.5 * luma / 255.0
                for k in range(3):
                    px[i + k] = max(0, min(255, int(TINT[k] * g)))
    return w, h, px


def measure(w, px):
    out = []
    for x0, y0, x1, y1 in BOXES:
        su = sv = n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                i = (y * w + x) * 3
                r, g, b = px[i], px[i + 1], px[i + 2]
                luma = 0.299 * r + 0.587 * g + 0.114 * b
                u, v = (b - luma) * 0.564, (r - luma) * 0.713
                hue = math.degrees(math.atan2(v, u))
                if math.hypot(u, v) > 12 and abs((hue + 51 + 180) % 360 - 180) < 30:
                    su, sv, n = su + u, sv + v, n + 1
        out.append((n, math.hypot(su / max(n, 1), sv / max(n, 1)), math.degrees(math.atan2(sv, su))))
    return out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sheet, programs = sys.argv[1], sys.argv[2:]
    w, h, px = fixture()
    tmp = tempfile.mkdtemp()
    src = os.path.join(tmp, "light-irises.bmp")
    write_bmp(src, w, h, px)
    base = measure(w, px)
    print("fixture: " + "; ".join("eye %d: %d pixels, chroma %.1f, hue %.1f" % (k + 1, n, c, hh)
                                  for k, (n, c, hh) in enumerate(base)))
    rows = [px]
    for program in programs:
        for style in STYLES:
            dst = os.path.join(tmp, "out.bmp")
            subprocess.run([program, src, dst, "--style", style, "--quiet"], check=True)
            got = read_bmp(dst)[2]
            rows.append(got)
            m = measure(w, got)
            print("%s %s: " % (program, style) + "; ".join(
                "eye %d: %.2f of the pixels, chroma %.2f of it, hue %+.1f" %
                (k + 1, n / base[k][0], c / base[k][1], hh - base[k][2]) for k, (n, c, hh) in enumerate(m)))
    x0, y0, x1, y1, z, gap = 185, 168, 345, 208, 4, 6
    W, ph = (x1 - x0) * z, (y1 - y0) * z
    H = len(rows) * ph + (len(rows) - 1) * gap
    out = bytearray(b"\xff" * (W * H * 3))
    for r, p in enumerate(rows):
        oy = r * (ph + gap)
        for y in range(ph):
            for x in range(W):
                s = ((y0 + y // z) * w + x0 + x // z) * 3
                d = ((oy + y) * W + x) * 3
                out[d : d + 3] = p[s : s + 3]
    write_png(sheet, W, H, out)


if __name__ == "__main__":
    main()
