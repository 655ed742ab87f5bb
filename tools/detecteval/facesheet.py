#!/usr/bin/python3
"""Contact sheets of what a change to a detector did, from two `detecteval --list` runs.

    tools/detecteval/facesheet.py MANIFEST BEFORE.list AFTER.list OUTDIR [--detector NAME] [--split NAME]

Both lists come from the same manifest, split and rotation (upright). Writes into OUTDIR:
found-again.png (true faces the detector matches after and not before), lost.png (matched before,
not after) and new-false.png (boxes found after that match no true face and overlap no false box of
before at IoU 0.5), each face cut out with a quarter of its size around it and its box drawn (green
the true box, red the detector's), and prints how many of each there are. A true box is matched as
detecteval matches it: pairs at IoU >= 0.5 taken in falling IoU order, one to one.
Needs numpy and OpenCV for python (python3-numpy, python3-opencv).
"""
import argparse
import os
import sys

import cv2
import numpy as np

TILE = 128
COLUMNS = 8


def iou(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    return inter / float((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)


def match(truth, found):
    """(matched true indices, matched found indices)."""
    pairs = sorted(((iou(t, f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)), reverse=True)
    ti, fi = set(), set()
    for v, i, j in pairs:
        if v < 0.5:
            break
        if i not in ti and j not in fi:
            ti.add(i)
            fi.add(j)
    return ti, fi


def quads(text):
    v = [int(x) for x in text.split()]
    return [tuple(v[i:i + 4]) for i in range(0, len(v) - 3, 4)]


def read_manifest(path, split):
    base = os.path.dirname(os.path.abspath(path))
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\r\n").split("\t")
            if len(cols) >= 5 and (split == "all" or cols[1] == split) and cols[2] in ("faces", "negative"):
                rows[cols[0]] = (os.path.join(base, cols[0]), quads(cols[4]))
    return rows


def read_list(path, detector):
    found = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            cols = line.rstrip("\r\n").split("\t")
            if len(cols) >= 5 and cols[0] == detector:
                found[cols[1]] = quads(cols[5]) if len(cols) > 5 else []
    return found


def tile(img, box, colour, truth=None):
    l, t, r, b = box
    m = max(r - l, b - t) // 4
    h, w = img.shape[:2]
    x0, y0, x1, y1 = max(0, l - m), max(0, t - m), min(w, r + m), min(h, b + m)
    crop = img[y0:y1, x0:x1].copy()
    for bx, c in ([(truth, (0, 200, 0))] if truth else []) + [(box, colour)]:
        cv2.rectangle(crop, (bx[0] - x0, bx[1] - y0), (bx[2] - 1 - x0, bx[3] - 1 - y0), c, max(1, crop.shape[1] // 64))
    s = TILE / float(max(crop.shape[:2]) or 1)
    crop = cv2.resize(crop, (max(1, int(crop.shape[1] * s)), max(1, int(crop.shape[0] * s))))
    out = np.full((TILE + 14, TILE, 3), 255, np.uint8)
    out[:crop.shape[0], :crop.shape[1]] = crop
    return out


def sheet(tiles, path):
    if not tiles:
        tiles = [np.full((TILE + 14, TILE, 3), 255, np.uint8)]
    rows = []
    for i in range(0, len(tiles), COLUMNS):
        row = tiles[i:i + COLUMNS]
        row += [np.full_like(tiles[0], 255)] * (COLUMNS - len(row))
        rows.append(np.hstack(row))
    cv2.imwrite(path, np.vstack(rows))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("manifest")
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("outdir")
    ap.add_argument("--detector", default="ours")
    ap.add_argument("--split", default="test")
    a = ap.parse_args()
    rows = read_manifest(a.manifest, a.split)
    before, after = read_list(a.before, a.detector), read_list(a.after, a.detector)
    again, lost, false = [], [], []
    for rel, (path, truth) in sorted(rows.items()):
        if rel not in before or rel not in after:
            continue
        tb, fb = match(truth, before[rel])
        ta, fa = match(truth, after[rel])
        old_false = [f for j, f in enumerate(before[rel]) if j not in fb]
        new_false = [f for j, f in enumerate(after[rel]) if j not in fa and all(iou(f, o) < 0.5 for o in old_false)]
        picks = [(i, "again") for i in ta - tb] + [(i, "lost") for i in tb - ta]
        if not picks and not new_false:
            continue
        img = cv2.imread(path, cv2.IMREAD_COLOR)
        if img is None:
            sys.exit("cannot read " + path)
        for i, what in picks:
            found = after[rel] if what == "again" else before[rel]
            best = max(found, key=lambda f: iou(truth[i], f))
            (again if what == "again" else lost).append(tile(img, best, (0, 0, 230), truth[i]))
        for f in new_false:
            false.append(tile(img, f, (0, 0, 230)))
    os.makedirs(a.outdir, exist_ok=True)
    for name, tiles in (("found-again", again), ("lost", lost), ("new-false", false)):
        sheet(tiles, os.path.join(a.outdir, name + ".png"))
    print("found again %d, lost %d, new false faces %d" % (len(again), len(lost), len(false)))


if __name__ == "__main__":
    main()
