#!/usr/bin/env python3
"""Learns the fit check's colour model of skin against what is not skin, from the training split only.

Skin: the middle of every true face box of the split's photos with faces (an ellipse over the cheeks,
nose and mouth: the box's middle 60 % across, 30 % to 85 % down). Not skin: the split's photos without
a face (every fourth pixel each way), and the insides of the false faces the detector and the fitting
gave on the split (the same ellipse of their boxes; read from a `fitcheck-eval.py` listing of the
training split). Each photo and each face weighs the same. Chroma is the JPEG's own (full-range
BT.601), as the codec hands it to the engine in YUYV.

Writes the table the engine reads (engine/frame/SkinColours.inc): for each chroma cell of 8 x 8 steps
of (U, V), log(P(cell | skin) / P(cell | not skin)) in sixteenths, clamped to -127..127.

    /usr/bin/python3 tools/retouch/learnskin.py ~/.cache/lumetrix-train/manifest-split3.tsv \
        train-listing.tsv engine/frame/SkinColours.inc

Needs numpy and PIL for python (python3-numpy, python3-pil).
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))
from collect import read_manifest, reserved  # noqa: E402  (the manifest's reader; the sources kept for evaluation)

CELLS = 32  # cells of 8 chroma steps each way


def chroma(path):
    img = Image.open(path)
    img.draft("RGB", (1600, 1600))  # large JPEGs decoded at a fraction: the chroma histogram is alike
    scale = img.size
    img = img.convert("RGB").convert("YCbCr")
    a = np.asarray(img)
    return a, scale


def ellipse_cells(a, box, scale):
    h, w = a.shape[:2]
    sx, sy = w / scale[0], h / scale[1]
    l, t, r, b = box[0] * sx, box[1] * sy, box[2] * sx, box[3] * sy
    cx, cy = (l + r) / 2, t + 0.575 * (b - t)
    rx, ry = 0.3 * (r - l), 0.275 * (b - t)
    if rx < 2 or ry < 2:
        return None
    y0, y1 = max(0, int(cy - ry)), min(h, int(cy + ry) + 1)
    x0, x1 = max(0, int(cx - rx)), min(w, int(cx + rx) + 1)
    if y1 <= y0 or x1 <= x0:
        return None
    yy, xx = np.mgrid[y0:y1, x0:x1]
    inside = ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2 <= 1
    part = a[y0:y1, x0:x1][inside]
    return hist(part)


def hist(pixels):
    if len(pixels) == 0:
        return None
    u = pixels[:, 1].astype(np.int32) // 8
    v = pixels[:, 2].astype(np.int32) // 8
    hgram = np.bincount(u * CELLS + v, minlength=CELLS * CELLS).astype(np.float64)
    return hgram / hgram.sum()


def main():
    manifest, listing, out = sys.argv[1:4]
    root = os.path.dirname(manifest)
    skin = np.zeros(CELLS * CELLS)
    negatives = np.zeros(CELLS * CELLS)
    falses = np.zeros(CELLS * CELLS)
    counts = [0, 0, 0]
    for f in read_manifest(manifest):
        if f[1] != "train" or f[2] not in ("faces", "teacher", "negative") or reserved(f[3], f[0]):
            continue
        try:
            a, scale = chroma(os.path.join(root, f[0]))
        except Exception:
            continue
        if f[2] == "negative":
            h = hist(a[::4, ::4].reshape(-1, 3))
            if h is not None:
                negatives += h
                counts[1] += 1
            continue
        nums = [int(x) for x in f[4].split()]
        for i in range(0, len(nums) - 3, 4):
            h = ellipse_cells(a, nums[i:i + 4], scale)
            if h is not None:
                skin += h
                counts[0] += 1
    by_photo = {}
    for line in open(listing):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        if len(f) > 3 and f[3] == "false":
            by_photo.setdefault(f[0], []).append([int(x) for x in f[2].split()])
    for path, boxes in by_photo.items():
        a, scale = chroma(os.path.join(root, path))
        for box in boxes:
            h = ellipse_cells(a, box, scale)
            if h is not None:
                falses += h
                counts[2] += 1
    # Cells neither side saw get a little of both (a flat prior of one pixel in ten thousand).
    prior = 1e-4
    p_skin = skin / max(1, counts[0]) + prior
    p_not = 0.5 * negatives / max(1, counts[1]) + 0.5 * falses / max(1, counts[2]) + prior
    ratio = np.clip(np.round(16 * np.log(p_skin / p_not)), -127, 127).astype(int)
    with open(out, "w") as o:
        o.write("// Made by tools/retouch/learnskin.py from the training photos: %d true faces, %d photos\n" %
                (counts[0], counts[1]))
        o.write("// without a face and %d false faces. log(P(skin) / P(not skin)) in sixteenths for each\n" %
                counts[2])
        o.write("// cell of 8 x 8 chroma steps, U by rows, V by columns.\n")
        for u in range(CELLS):
            o.write("    " + " ".join("%d," % ratio[u * CELLS + v] for v in range(CELLS)) + "\n")
    print("skin faces %d, negative photos %d, false faces %d" % tuple(counts))


main()
