#!/usr/bin/python3
"""Enlarged crop of a photo with a coordinate grid, for placing points by hand.

    handgrid.py PHOTO OUT.png --box L T R B [--px 900] [--step N] [--points TEXT] [--turn DEG]

The crop (L T R B in photo pixels, right and bottom exclusive) is scaled so that its longer side is
PX pixels; grid lines every STEP photo pixels (default: about 16 lines across) are labelled with
their photo coordinates, every fifth line brighter. --points draws points given as
"name:x,y name:x,y ..." (photo coordinates, fractions allowed) as small crosses with their names,
to check a placement on a second, closer crop. --turn DEG draws a level guide through the crop's
centre turned by DEG degrees (for faces that are not upright). Needs numpy and OpenCV.
"""
import argparse
import math
import sys

import cv2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("photo")
    ap.add_argument("out")
    ap.add_argument("--box", nargs=4, type=float, required=True)
    ap.add_argument("--px", type=int, default=900)
    ap.add_argument("--step", type=float, default=0)
    ap.add_argument("--points", default="")
    ap.add_argument("--turn", type=float, default=None)
    a = ap.parse_args()

    img = cv2.imread(a.photo, cv2.IMREAD_COLOR)
    if img is None:
        sys.exit("cannot read %s" % a.photo)
    l, t, r, b = a.box
    l, t = max(0.0, l), max(0.0, t)
    r, b = min(float(img.shape[1]), r), min(float(img.shape[0]), b)
    if r - l < 4 or b - t < 4:
        sys.exit("empty box")
    scale = a.px / max(r - l, b - t)
    w, h = int(round((r - l) * scale)), int(round((b - t) * scale))
    # Pixel centres: photo x maps to (x - l) * scale; the warp samples the photo at the crop's pixels.
    import numpy as np

    m = np.float32([[scale, 0, -l * scale + (scale - 1) / 2], [0, scale, -t * scale + (scale - 1) / 2]])
    crop = cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_CUBIC, borderMode=cv2.BORDER_REPLICATE)
    step = a.step or max(1.0, round((r - l) / 16))
    font = cv2.FONT_HERSHEY_SIMPLEX

    def to_crop(x, y):
        return (x - l) * scale, (y - t) * scale

    k = math.ceil(l / step)
    while k * step < r:
        x = int(round(to_crop(k * step, 0)[0]))
        major = k % 5 == 0
        cv2.line(crop, (x, 0), (x, h - 1), (0, 255, 255) if major else (0, 160, 160), 1)
        cv2.putText(crop, "%g" % (k * step), (x + 2, 12), font, 0.38, (0, 255, 255), 1, cv2.LINE_AA)
        cv2.putText(crop, "%g" % (k * step), (x + 2, h - 4), font, 0.38, (0, 255, 255), 1, cv2.LINE_AA)
        k += 1
    k = math.ceil(t / step)
    while k * step < b:
        y = int(round(to_crop(0, k * step)[1]))
        major = k % 5 == 0
        cv2.line(crop, (0, y), (w - 1, y), (255, 255, 0) if major else (160, 160, 0), 1)
        cv2.putText(crop, "%g" % (k * step), (2, y - 2), font, 0.38, (255, 255, 0), 1, cv2.LINE_AA)
        cv2.putText(crop, "%g" % (k * step), (w - 34, y - 2), font, 0.38, (255, 255, 0), 1, cv2.LINE_AA)
        k += 1
    if a.turn is not None:
        c, s = math.cos(math.radians(a.turn)), math.sin(math.radians(a.turn))
        cx, cy, d = w / 2, h / 2, max(w, h)
        cv2.line(crop, (int(cx - c * d), int(cy - s * d)), (int(cx + c * d), int(cy + s * d)), (255, 0, 255), 1)
    for item in a.points.split():
        name, xy = item.rsplit(":", 1) if ":" in item else ("", item)
        x, y = (float(v) for v in xy.split(","))
        cx, cy = to_crop(x, y)
        p = (int(round(cx)), int(round(cy)))
        cv2.line(crop, (p[0] - 6, p[1]), (p[0] + 6, p[1]), (0, 0, 255), 1)
        cv2.line(crop, (p[0], p[1] - 6), (p[0], p[1] + 6), (0, 0, 255), 1)
        if name:
            cv2.putText(crop, name, (p[0] + 4, p[1] - 4), font, 0.4, (0, 0, 255), 1, cv2.LINE_AA)
    if not cv2.imwrite(a.out, crop):
        sys.exit("cannot write %s" % a.out)
    # What the crop shows, for reading points off it: photo x = left + crop x / scale.
    print("left %.2f top %.2f scale %.4f" % (l, t, scale))


if __name__ == "__main__":
    main()
