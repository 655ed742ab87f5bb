#!/usr/bin/python3
"""Contact sheet of the hand-placed key points beside the outline teacher's, for checking by eye.

    handsheet.py HAND.tsv CACHE OUT.png [--points outline-points.tsv] [--cell 300] [--cols 6]
                 [--repo DIR] [--only N ...]

Each cell is one face of HAND.tsv (tools/outlineeval/hand-keys.tsv), cut around its hand points
(widened by half their extent) and scaled to CELL pixels: the hand points are green crosses with
the key numbers, the teacher's 16 key points (the point set's face of the same photo whose eyes lie
nearest) magenta circles, each pair joined by a thin line. The photo name and split are written
under each cell. Photos of root "cache" are read from CACHE, of root "repo" from DIR (default: the
source tree this script is in). Needs numpy and OpenCV (/usr/bin/python3 on Debian).
"""
import argparse
import math
import os
import sys

import cv2
import numpy as np


def read_hand(path):
    faces = []
    for n, line in enumerate(open(path), 1):
        if not line.strip() or line.startswith("#"):
            continue
        c = line.rstrip("\n").split("\t")
        if len(c) != 4:
            sys.exit("%s:%d: expected 4 fields" % (path, n))
        v = [float(x) for x in c[3].split()]
        if len(v) != 32:
            sys.exit("%s:%d: expected 16 points" % (path, n))
        faces.append({"root": c[0], "path": c[1], "split": c[2], "keys": np.array(v).reshape(16, 2)})
    return faces


def read_teacher(path):
    by_photo = {}
    for line in open(path):
        if not line.strip() or line.startswith("#"):
            continue
        c = line.rstrip("\n").split("\t")
        if len(c) != 8:
            continue
        keys = np.array([float(x) for x in c[7].split()]).reshape(16, 2)
        by_photo.setdefault(c[0], []).append(keys)
    return by_photo


def inter_ocular(k):
    return float(np.hypot(*((k[4] + k[7] - k[0] - k[3]) / 2)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("hand")
    ap.add_argument("cache")
    ap.add_argument("out")
    ap.add_argument("--points", default="")
    ap.add_argument("--cell", type=int, default=300)
    ap.add_argument("--cols", type=int, default=6)
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(here, "..", "..")))
    ap.add_argument("--only", type=int, nargs="*", default=None, help="face numbers (lines, from 0)")
    a = ap.parse_args()

    faces = read_hand(a.hand)
    if a.only is not None:
        faces = [faces[i] for i in a.only]
    teacher = read_teacher(a.points) if a.points else {}
    cells = []
    font = cv2.FONT_HERSHEY_SIMPLEX
    for f in faces:
        root = a.repo if f["root"] == "repo" else a.cache
        img = cv2.imread(os.path.join(root, f["path"]), cv2.IMREAD_COLOR)
        if img is None:
            sys.exit("cannot read %s" % f["path"])
        k = f["keys"]
        iod = inter_ocular(k)
        t = None
        best = iod / 3
        if f["root"] == "cache":
            for c in teacher.get(f["path"], []):
                d = float(np.hypot(*((c[0] + c[7] - k[0] - k[7]) / 2)))
                if d < best:
                    best, t = d, c
        lo, hi = k.min(0), k.max(0)
        centre, half = (lo + hi) / 2, max(hi - lo) * 0.75
        scale = a.cell / (2 * half)
        m = np.float32([[scale, 0, -(centre[0] - half) * scale + (scale - 1) / 2],
                        [0, scale, -(centre[1] - half) * scale + (scale - 1) / 2]])
        cell = cv2.warpAffine(img, m, (a.cell, a.cell), flags=cv2.INTER_CUBIC, borderValue=(40, 40, 40))

        def at(p):
            return (int(round((p[0] - centre[0] + half) * scale)), int(round((p[1] - centre[1] + half) * scale)))

        for i in range(16):
            h = at(k[i])
            if t is not None:
                q = at(t[i])
                cv2.line(cell, h, q, (255, 255, 255), 1, cv2.LINE_AA)
                cv2.circle(cell, q, 3, (255, 0, 255), 1, cv2.LINE_AA)
            cv2.line(cell, (h[0] - 4, h[1]), (h[0] + 4, h[1]), (0, 255, 0), 1)
            cv2.line(cell, (h[0], h[1] - 4), (h[0], h[1] + 4), (0, 255, 0), 1)
            cv2.putText(cell, str(i), (h[0] + 3, h[1] - 3), font, 0.3, (0, 255, 0), 1, cv2.LINE_AA)
        label = "%s %s%s" % (os.path.basename(f["path"])[:30], f["split"], "" if t is not None else " (no teacher)")
        band = np.zeros((16, a.cell, 3), np.uint8)
        cv2.putText(band, label, (3, 12), font, 0.35, (255, 255, 255), 1, cv2.LINE_AA)
        cells.append(np.vstack([cell, band]))
    if not cells:
        sys.exit("no faces")
    cols = min(a.cols, len(cells))
    rows = math.ceil(len(cells) / cols)
    blank = np.zeros_like(cells[0])
    cells += [blank] * (rows * cols - len(cells))
    sheet = np.vstack([np.hstack(cells[r * cols:(r + 1) * cols]) for r in range(rows)])
    if not cv2.imwrite(a.out, sheet, [cv2.IMWRITE_PNG_COMPRESSION, 9]):
        sys.exit("cannot write %s" % a.out)
    print("%d faces, %d with the teacher's points" % (len(faces), sum(
        1 for f in faces if f["root"] == "cache" and f["path"] in teacher)))


if __name__ == "__main__":
    main()
