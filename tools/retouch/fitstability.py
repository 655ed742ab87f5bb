#!/usr/bin/env python3
"""How far the outline fit moves when its start box moves, true faces against false ones.

For every photo of one split of a manifest (crops and unlabelled photos left out, no reserved
source), `fitrows --points` fits the detector's faces as `retouch` does; then each face is fitted
again from six boxes placed instead of the detector's (moved a tenth of its side left, right, up
and down, and 0.85 and 1.15 times its side about its centre, at the face's roll). A face's spread
is the mean distance of the 95 points between the first fit and each of the six, in units of the
box's side, averaged over those of the six that fit (a moved box past the photo's edge gives no
fit; the count of those is printed too, and a face with none counts 1). Also printed: the first fit's
points' extent against the box (left, top, right and bottom, in the box's sides from its corner).

A face is true when its box meets a true box at IoU 0.5 or more, false when it meets none at 0.3 on
a photo with true boxes (`faces` kind) or lies on a photo without a face; faces in between, and
teacher-boxed photos' unmatched faces, are neither. Prints one JSON row a face, then the spreads
of the faces the shipped check keeps.

    /usr/bin/python3 tools/retouch/fitstability.py build/bin/fitrows ~/.cache/lumetrix-train/manifest-split3.tsv tune
"""
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))  # for boxes.split_rows
from boxes import iou, split_rows  # noqa: E402

MOVES = ((-0.1, 0, 1), (0.1, 0, 1), (0, -0.1, 1), (0, 0.1, 1), (0, 0, 0.85), (0, 0, 1.15))


def fit(program, root, line):
    """fitrows --points on one list line: (box, score, kept, roll, points) of each fitted face."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(line + "\n")
    try:
        r = subprocess.run([program, "--points", root, f.name], capture_output=True, text=True, errors="replace")
    finally:
        os.remove(f.name)
    faces = []
    for row in r.stdout.splitlines():
        c = row.split("\t")
        faces.append((tuple(map(int, c[1].split())), int(c[2]), c[4] == "kept", int(c[5]),
                      [tuple(map(int, p.split(","))) for p in c[6:]]))
    return faces


def moved(box, move):
    side = box[2] - box[0]
    dx, dy, k = move
    cx, cy, h = (box[0] + box[2]) / 2 + dx * side, (box[1] + box[3]) / 2 + dy * side, side * k / 2
    return (round(cx - h), round(cy - h), round(cx + h), round(cy + h))


def photo(program, root, name):
    first = fit(program, root, name)
    placed = []
    for box, _, _, roll, _ in first:
        placed += ["%d %d %d %d %d" % (moved(box, m) + (roll,)) for m in MOVES]
    again = {}
    for i in range(0, len(placed), 30):  # the engine holds at most 32 faces a photo
        for face in fit(program, root, name + "\t" + "\t".join(placed[i:i + 30])):
            again.setdefault(face[0], face[4])
    out = []
    for box, score, kept, roll, points in first:
        side = box[2] - box[0]
        spreads = []
        for m in MOVES:
            other = again.get(moved(box, m))
            if other is not None:
                spreads.append(sum(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(points, other)) / len(points) / side)
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        extent = [(min(xs) - box[0]) / side, (min(ys) - box[1]) / side, (max(xs) - box[0]) / side,
                  (max(ys) - box[1]) / side]
        # A moved box past the photo's edge gives no fit: the spread is of the fits there are.
        spread = sum(spreads) / len(spreads) if spreads else 1.0
        out.append((box, score, kept, roll, spread, len(MOVES) - len(spreads), extent))
    return out


def main():
    program, manifest, split = sys.argv[1:4]
    root = os.path.dirname(os.path.abspath(manifest))
    rows = split_rows(manifest, split)
    kept = {"true": [], "false": []}
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("JOBS", "8"))) as pool:
        jobs = [pool.submit(photo, program, root, row[0]) for row in rows]
        for (name, kind, truth), job in zip(rows, jobs):
            for box, score, ok, roll, spread, failed, extent in job.result():
                best = max([iou(box, t) for t in truth] + [0.0])
                label = ("true" if best >= 0.5 else
                         "false" if kind == "negative" or (kind == "faces" and best < 0.3) else "-")
                print(json.dumps([name, kind, box, score, "kept" if ok else "dropped", roll, label,
                                  round(spread, 4), failed, [round(e, 3) for e in extent]]))
                if ok and label != "-":
                    kept[label].append(spread)
    t, f = sorted(kept["true"]), sorted(kept["false"], reverse=True)
    if t:
        n = len(t)
        print("# kept true faces %d: spread median %.3f, 90th %.3f, 95th %.3f, 99th %.3f" %
              (n, t[n // 2], t[int(0.9 * n)], t[int(0.95 * n)], t[int(0.99 * n)]))
    print("# kept false faces %d: spreads %s" % (len(f), " ".join("%.3f" % s for s in f)))


main()
