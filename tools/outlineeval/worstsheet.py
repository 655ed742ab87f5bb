#!/usr/bin/python3
"""Contact sheet of the faces the outline fits worst, before and after a change.

    worstsheet.py BEFORE_RUNS.tsv AFTER_RUNS.tsv CACHE OUT.png [--faces 40] [--cell 220] [--cols 4] [--moves]

Both files come from `outlineeval --runs` on the same faces (photos read from CACHE; a file may hold
the runs of several splits one after the other, and each cell names its face's split). The faces are
the N with the largest mean error of the chain from the detected box in BEFORE (over the teacher's
inter-ocular distance); each is shown twice side by side, before (left) and after (right): the
teacher's outline white, the chain's drawn feature by feature (contour yellow, brows orange, eyes
cyan, nose magenta, lips red), the mean error printed below. --moves ranks the faces by the mean
point move under the box variants instead (outlineeval --runs without --jitter: 2-pixel shifts, 0.9
and 1.1 scales) and draws the chain from every box of the face over one another, the move printed
below. Needs numpy and OpenCV.
"""
import argparse
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runstats  # noqa: E402

RUNS = [(0, 18, False), (19, 28, True), (29, 38, True), (39, 50, True), (51, 62, True), (63, 74, False),
        (75, 86, True), (87, 94, True)]
COLOURS = {0: (0, 230, 255), 19: (0, 140, 255), 29: (0, 140, 255), 39: (255, 230, 0), 51: (255, 230, 0),
           63: (255, 0, 255), 75: (40, 40, 255), 87: (40, 40, 255)}


def draw(img, pts, colour=None, thick=1):
    for a, b, closed in RUNS:
        p = np.round(pts[a:b + 1]).astype(np.int32).reshape(-1, 1, 2)
        cv2.polylines(img, [p], closed, colour or COLOURS[a], thick, cv2.LINE_AA)


def cell(photo, box, teacher, chain, err, size, label, others=()):
    l, t, r, b = box
    s = max(r - l, b - t) * 1.5
    cx, cy = (l + r) / 2, (t + b) / 2
    scale = size / s
    M = np.array([[scale, 0, size / 2 - cx * scale], [0, scale, size / 2 - cy * scale]])
    out = cv2.warpAffine(photo, M, (size, size), flags=cv2.INTER_AREA, borderValue=(40, 40, 40))
    tp = teacher * scale + M[:, 2]
    draw(out, tp, (255, 255, 255))
    for o in others:
        draw(out, o * scale + M[:, 2])
    if chain is not None:
        draw(out, chain * scale + M[:, 2])
    text = "%s %s" % (label, "not fitted" if err is None else "%.3f" % err)
    cv2.rectangle(out, (0, size - 16), (size, size), (0, 0, 0), -1)
    cv2.putText(out, text, (3, size - 4), cv2.FONT_HERSHEY_SIMPLEX, 0.4, (255, 255, 255), 1, cv2.LINE_AA)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("cache")
    ap.add_argument("out")
    ap.add_argument("--faces", type=int, default=40)
    ap.add_argument("--cell", type=int, default=220)
    ap.add_argument("--cols", type=int, default=4)
    ap.add_argument("--moves", action="store_true", help="rank and draw by the move under the box variants")
    a = ap.parse_args()
    before = dict(runstats.read_runs(a.before))
    after = dict(runstats.read_runs(a.after))

    def mean_err(v):
        t, c = v["base"]
        return None if c is None else float((np.hypot(*(c - t).T) / v["iod"]).mean())

    def moved(v):
        variants = [w for name, w in v.items() if isinstance(w, tuple) and name not in ("base", "meanshape")]
        return [c for _, c in variants if c is not None]

    def mean_move(v):
        c = v["base"][1]
        if c is None or not moved(v):
            return None
        return float(np.mean([(np.hypot(*(m - c).T) / v["iod"]).mean() for m in moved(v)]))

    score = mean_move if a.moves else mean_err
    ranked = sorted(before.items(), key=lambda kv: -(score(kv[1]) if score(kv[1]) is not None else 9))
    cells = []
    for key, v in ranked[:a.faces]:
        photo = cv2.imread(os.path.join(a.cache, key[0]), cv2.IMREAD_COLOR)
        if photo is None:
            sys.exit("cannot read %s" % key[0])
        box = [float(x) for x in v["box"].split()]
        t, c = v["base"]
        w = after.get(key)
        pair = [cell(photo, box, t, c, score(v), a.cell, "before", moved(v) if a.moves else ())]
        if w is None:
            pair.append(np.full_like(pair[0], 40))
        else:
            pair.append(cell(photo, box, w["base"][0], w["base"][1], score(w), a.cell, "after",
                             moved(w) if a.moves else ()))
        name = "%s: %s" % (v["split"], os.path.basename(key[0])[:30])
        both = np.hstack(pair)
        cv2.putText(both, name, (3, 12), cv2.FONT_HERSHEY_SIMPLEX, 0.4, (255, 255, 255), 1, cv2.LINE_AA)
        cells.append(np.pad(both, ((2, 2), (2, 2), (0, 0))))
    rows = []
    for i in range(0, len(cells), a.cols):
        row = cells[i:i + a.cols]
        while len(row) < a.cols:
            row.append(np.zeros_like(cells[0]))
        rows.append(np.hstack(row))
    cv2.imwrite(a.out, np.vstack(rows))
    print("wrote %s: %d faces" % (a.out, len(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
