#!/usr/bin/python3
"""Contact sheet of covered lips and brows, one sample portrait under the other: each bare, with a hand-coloured patch over
the left half of its lips and with a hair-coloured patch over brow A (the brow on the image's left,
from above it down to just below it), then `makeupfx sheet` with the points it finds covered (red;
green where it finds them seen), lipstick and brow colour, before and after.

    tools/makeupfx/coversheet.py build/bin/makeupfx OUT.png

The patches follow the recipes of engine/makeup/tests/HiddenPointsTest.cpp (a light skin tone
shading across the patch with seeded noise; dark brown strands), placed from each face's outline.
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = [
    ("grace_hopper", "data/samples/grace_hopper.jpg", "testdata/engine/outline/grace_hopper.txt"),
    ("astronaut", "testdata/engine/detect/astronaut.jpg", "testdata/engine/outline/astronaut.txt"),
]


def read_outline(path):
    pts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            x, y = line.split()[:2]
            pts.append((int(x), int(y)))
    assert len(pts) == 95, path
    return pts


def hand(im, p):
    x0, x1 = p[75][0] - 6, p[78][0]
    y0, y1 = p[78][1] - 8, max(q[1] for q in p[75:95]) + 8
    px = im.load()
    rnd = random.Random(5)
    for y in range(y0, y1):
        for x in range(x0, x1):
            s = (x - x0) * 10 // (x1 - x0) + rnd.randint(-5, 5)
            px[x, y] = (214 + s, 160 + s, 132 + s)


def hair(im, p):
    brow = p[19:29]
    x0, x1 = min(q[0] for q in brow) - 6, max(q[0] for q in brow) + 6
    y0, y1 = min(q[1] for q in brow) - 14, max(q[1] for q in brow) + 5
    px = im.load()
    rnd = random.Random(3)
    for y in range(y0, y1):
        for x in range(x0, x1):
            s = 18 * ((x * 7 + y * 3) % 11) // 11 + rnd.randint(-6, 6)
            px[x, y] = (max(0, 48 + s), max(0, 32 + s), max(0, 22 + s))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    makeupfx, out = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        sheets = []
        for name, photo, outline in SAMPLES:
            args = []
            p = read_outline(os.path.join(ROOT, outline))
            im = Image.open(os.path.join(ROOT, photo)).convert("RGB")
            xs, ys = [q[0] for q in p], [q[1] for q in p]
            points = os.path.join(tmp, name + ".txt")
            with open(points, "w", encoding="utf-8") as f:
                f.write("face %d %d %d %d\n" % (min(xs), min(ys), max(xs) + 1, max(ys) + 1))
                for i, (x, y) in enumerate(p):
                    f.write("%d %d %d\n" % (i, x, y))
            for cover, paste in (("bare", None), ("hand", hand), ("hair", hair)):
                copy = im.copy()
                if paste:
                    paste(copy, p)
                path = os.path.join(tmp, "%s-%s.png" % (name, cover))
                copy.save(path)
                args += [path, points]
            sheets.append(os.path.join(tmp, name + "-sheet.png"))
            subprocess.run([makeupfx, "sheet", sheets[-1]] + args +
                           ["--", "hidden:0:0", "lipstick:c0204a:80", "eyebrow:2a1408:100"], check=True)
        # One sample under the other.
        parts = [Image.open(s).convert("RGB") for s in sheets]
        whole = Image.new("RGB", (max(p.width for p in parts), sum(p.height for p in parts)), (40, 40, 40))
        y = 0
        for p in parts:
            whole.paste(p, (0, y))
            y += p.height
        whole.save(out)


if __name__ == "__main__":
    main()
