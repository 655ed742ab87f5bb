#!/usr/bin/python3
"""Makes closed eyes from open ones, for training the outline's lid round (tools/outline/trainlids.py).

    closeeyes.py POINTS.tsv CACHE OUT.tsv [--split train] [--leave-out WORD ...] [--min-iod 25]
                 [--half-every 4] [--half 0.5] [--folder made-shut] [--sheet OUT.png [--sheet-faces 48]]

For every face of the split (outline teacher's points, the point set's layout) whose eyes are open,
at least --min-iod pixels apart and not turned far, both eyes are closed by a mesh warp of the eye
region driven by the teacher's lid points: along each column of the eye (corner to corner) the band
of skin above the upper lid is stretched down onto the line where the lids meet (a third of the way
up from the lower lid), the lower lid's band pulled up onto it, and a thin dark lash line drawn
along it; outside the region the photo is untouched. Every --half-every face is closed only by
--half of the way (a half-shut eye: the eyeball shows between the moved lids). The made photo goes
to CACHE/FOLDER/<the photo's path>.jpg and the face to OUT.tsv, in the point set's layout, with the
made eye's points as its target: the lids moved with the pixels, on a shut eye both onto the line
where they meet (the lid gap 0). Faces of one photo are made into one photo.

--sheet writes a contact sheet of the made eyes: each face's eye band before and after, the target
lids drawn on the after (not for committing unless the photos' licence allows it).
"""
import argparse
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

# Each eye: a corner, the upper lid's five points, the other corner, the lower lid's five from the
# second corner back (so upper k sits over lower PAIRS[k]).
EYES = ((39, (40, 41, 42, 43, 44), 45, (50, 49, 48, 47, 46)), (51, (52, 53, 54, 55, 56), 57, (62, 61, 60, 59, 58)))
SEAM = 1.0 / 3.0  # where the lids meet: this share of the gap up from the lower lid
ABOVE = 0.5  # the upper band stretched down, of the eye's width above the upper lid
BELOW = 0.35  # the lower band, of the eye's width below the lower lid
LASH_WIDTH = 0.025  # the lash line's half width, of the eye's width (at least 0.6 pixels)
LASH_DARK = 0.55  # how much of the pixel the lash line takes away at its middle
OPEN = 0.20  # the teacher's lid gap (of the eye's width) at or above which an eye counts as open


def gap_share(p, corner, up, corner2, low):
    """The lid gap at the lids' middle points across the corner line, of the eye's width (the closed-eye
    rule's measure, KFM_EyeClosed)."""
    a, u, b, l_ = p[corner], p[up[2]], p[corner2], p[low[2]]
    dx, dy = b - a
    return ((dx * (l_[1] - a[1]) - dy * (l_[0] - a[0])) - (dx * (u[1] - a[1]) - dy * (u[0] - a[0]))) / (
        dx * dx + dy * dy)


class Eye:
    """One eye's frame (x along the corners, y across it, towards the lower lid) and its lid curves."""

    def __init__(self, p, eye):
        corner, up, corner2, low = eye
        self.o = p[corner].astype(np.float64)
        d = p[corner2] - p[corner]
        self.w = float(np.hypot(*d))
        self.ux = d / self.w
        self.uy = np.array([-self.ux[1], self.ux[0]])
        if np.dot(p[low[2]] - p[up[2]], self.uy) < 0:
            self.uy = -self.uy
        self.up = np.array([self.to_eye(p[i]) for i in up])
        self.low = np.array([self.to_eye(p[i]) for i in low])
        # The upper band ends at the brow's lowest point over the eye, so the brow stays where it is.
        self.above = ABOVE * self.w
        brow = np.array([self.to_eye(q) for q in p[19:39]])
        over = brow[(brow[:, 0] > -0.2 * self.w) & (brow[:, 0] < 1.2 * self.w) & (brow[:, 1] < 0)]
        if len(over):
            room = self.up[:, 1].min() - over[:, 1].max()
            self.above = float(np.clip(room, 0.2 * self.w, self.above))

    def to_eye(self, q):
        r = np.asarray(q, np.float64) - self.o
        return np.array([r @ self.ux, r @ self.uy])

    def to_image(self, x, y):
        return self.o[0] + x * self.ux[0] + y * self.uy[0], self.o[1] + x * self.ux[1] + y * self.uy[1]

    def curve(self, lid, x):
        """The lid's y at x: through the corners (y 0) and the lid's points, 0 outside the corners."""
        xs = np.concatenate([[0.0], lid[:, 0], [self.w]])
        ys = np.concatenate([[0.0], lid[:, 1], [0.0]])
        order = np.argsort(xs, kind="stable")
        y = np.interp(x, xs[order], ys[order])
        return np.where((x > 0) & (x < self.w), y, 0.0)

    def lids(self, x, amount):
        """(upper, lower, seam) y at x with the eye closed by amount (0 open, 1 shut)."""
        yu, yl = self.curve(self.up, x), self.curve(self.low, x)
        ys = yl + SEAM * (yu - yl)
        return yu + amount * (ys - yu), yl + amount * (ys - yl), ys


def bilinear(img, sx, sy):
    h, w = img.shape[:2]
    sx = np.clip(sx, 0, w - 1)
    sy = np.clip(sy, 0, h - 1)
    x0 = np.minimum(np.floor(sx).astype(np.int64), w - 2 if w > 1 else 0)
    y0 = np.minimum(np.floor(sy).astype(np.int64), h - 2 if h > 1 else 0)
    fx = (sx - x0)[..., None]
    fy = (sy - y0)[..., None]
    x1 = np.minimum(x0 + 1, w - 1)
    y1 = np.minimum(y0 + 1, h - 1)
    top = img[y0, x0] * (1 - fx) + img[y0, x1] * fx
    bottom = img[y1, x0] * (1 - fx) + img[y1, x1] * fx
    return top * (1 - fy) + bottom * fy


def close_eye(src, out, eye, amount):
    """Writes into out (float H x W x C) the eye of src closed by amount; only pixels of the eye region
    (between the corners, from the band above the upper lid to BELOW the lower one) are written."""
    h, w = src.shape[:2]
    reach = eye.above + eye.w
    corners = [eye.to_image(x, y) for x in (0.0, eye.w) for y in (-reach, reach)]
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    left, right = max(0, int(np.floor(min(xs)))), min(w, int(np.ceil(max(xs))) + 1)
    top, bottom = max(0, int(np.floor(min(ys)))), min(h, int(np.ceil(max(ys))) + 1)
    if left >= right or top >= bottom:
        return
    gy, gx = np.mgrid[top:bottom, left:right].astype(np.float64)
    rx, ry = gx - eye.o[0], gy - eye.o[1]
    x = rx * eye.ux[0] + ry * eye.ux[1]
    y = rx * eye.uy[0] + ry * eye.uy[1]
    yu0, yl0 = eye.curve(eye.up, x), eye.curve(eye.low, x)
    yu, yl, seam = eye.lids(x, amount)
    y_top = yu0 - eye.above
    y_bot = yl0 + BELOW * eye.w
    inside = (x > 0) & (x < eye.w) & (y > y_top) & (y < y_bot) & (yl0 > yu0)
    sy = y.copy()
    band = inside & (y <= yu)
    sy[band] = (y_top + (y - y_top) * (yu0 - y_top) / np.maximum(yu - y_top, 1e-9))[band]
    band = inside & (y >= yl)
    sy[band] = (y_bot - (y_bot - y) * (y_bot - yl0) / np.maximum(y_bot - yl, 1e-9))[band]
    moved = inside & (sy != y)
    if not moved.any():
        return
    px, py = eye.to_image(x, sy)
    got = bilinear(src, px, py)
    if amount >= 1.0:
        t = max(LASH_WIDTH * eye.w, 0.6)
        taper = np.sqrt(np.clip(np.sin(np.pi * x / eye.w), 0, 1))
        got = got * (1.0 - LASH_DARK * taper * np.exp(-(((y - seam) / t) ** 2)))[..., None]
    region = out[top:bottom, left:right]
    region[moved] = got[moved]


def made_points(p, amount):
    """The 95 points with both eyes' lids moved as close_eye moves their pixels: each upper point and the
    lower one under it meet at their middle column on the seam when shut."""
    q = p.astype(np.float64).copy()
    for e in EYES:
        eye = Eye(p, e)
        _, up, _, low = e
        for k in range(5):
            xu, xl = eye.up[k, 0], eye.low[k, 0]
            xm = 0.5 * (xu + xl)
            for i, x0, upper in ((up[k], xu, True), (low[k], xl, False)):
                x = x0 + amount * (xm - x0)
                yu, yl, _ = eye.lids(np.array([x]), amount)
                q[i] = eye.to_image(x, (yu if upper else yl)[0])
        if amount >= 1.0:
            for k in range(5):
                m = 0.5 * (q[up[k]] + q[low[k]])
                q[up[k]] = q[low[k]] = m
    return q


def close_face(src, out, p, amount):
    for e in EYES:
        close_eye(src, out, Eye(p, e), amount)
    return made_points(p, amount)


def read_points(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            if len(c) < 8:
                continue
            pts = np.array(c[6].split(), np.float64).reshape(95, 2)
            rows.append((c, pts))
    return rows


def usable(c, p, min_iod):
    yaw = abs(float(c[5].split()[0]))
    iod = float(np.hypot(*(p[39:51].mean(0) - p[51:63].mean(0))))
    return iod >= min_iod and yaw <= 35 and all(gap_share(p, *e) >= OPEN for e in EYES)


def eye_crop(img, p, size=(200, 70)):
    lo = p[list(range(39, 63)) + list(range(19, 39))].min(0)
    hi = p[list(range(39, 63)) + list(range(19, 39))].max(0)
    pad = 0.15 * (hi - lo)
    box = (lo[0] - pad[0], lo[1] - pad[1], hi[0] + pad[0], hi[1] + 0.4 * (hi[1] - lo[1]))
    sx, sy = size[0] / (box[2] - box[0]), size[1] / (box[3] - box[1])
    return img.crop(tuple(int(round(v)) for v in box)).resize(size, Image.BILINEAR), box, sx, sy


def face_arguments(folder):
    """The command line a maker of eyes from the split's faces takes (this one and sideeyes.py)."""
    ap = argparse.ArgumentParser()
    ap.add_argument("points")
    ap.add_argument("cache")
    ap.add_argument("out")
    ap.add_argument("--split", default="train")
    ap.add_argument("--leave-out", nargs="*", default=[])
    ap.add_argument("--min-iod", type=float, default=25.0)
    ap.add_argument("--folder", default=folder)
    ap.add_argument("--sheet")
    ap.add_argument("--sheet-faces", type=int, default=48)
    return ap


def faces_by_photo(a):
    """{photo path: [(row, points)]} of the split's faces but those left out, for face_arguments' a."""
    by_photo = {}
    for c, p in read_points(a.points):
        if c[1] != a.split or any(w in c[0] for w in a.leave_out):
            continue
        by_photo.setdefault(c[0], []).append((c, p))
    return by_photo


def main():
    ap = face_arguments("made-shut")
    ap.add_argument("--half-every", type=int, default=4)
    ap.add_argument("--half", type=float, default=0.5)
    a = ap.parse_args()
    by_photo = faces_by_photo(a)
    made, tiles, n = [], [], 0
    for path in sorted(by_photo):
        faces = [(c, p) for c, p in by_photo[path] if usable(c, p, a.min_iod)]
        if not faces:
            continue
        img = Image.open(os.path.join(a.cache, path)).convert("RGB")
        src = np.asarray(img, np.float64)
        out = src.copy()
        for c, p in faces:
            amount = a.half if a.half_every > 0 and n % a.half_every == a.half_every - 1 else 1.0
            n += 1
            q = close_face(src, out, p, amount)
            row = list(c)
            row[0] = os.path.join(a.folder, path) + ".jpg"
            row[6] = " ".join("%.1f" % v for v in q.ravel())
            made.append(row)
            if a.sheet and len(tiles) < a.sheet_faces:
                tiles.append((img, p, q))
        if a.sheet and tiles and tiles[-1][0] is img:
            done = Image.fromarray(np.clip(np.rint(out), 0, 255).astype(np.uint8))
            tiles = [(t[0], t[1], t[2], done) if t[0] is img else t for t in tiles]
        target = os.path.join(a.cache, a.folder, path) + ".jpg"
        os.makedirs(os.path.dirname(target), exist_ok=True)
        Image.fromarray(np.clip(np.rint(out), 0, 255).astype(np.uint8)).save(target, quality=95)
    with open(a.out, "w", encoding="utf-8") as f:
        f.write("# lumetrix-train outline points 1: made closed eyes (tools/outline/closeeyes.py) from %s\n" %
                os.path.basename(a.points))
        for row in made:
            f.write("\t".join(row) + "\n")
    print("%d faces of %d photos closed (%d half way) into %s" %
          (len(made), len({r[0] for r in made}), sum(1 for i in range(n) if a.half_every > 0 and
                                                      i % a.half_every == a.half_every - 1), a.out))
    if a.sheet and tiles:
        cols = 4
        tw, th = 200, 70
        sheet = Image.new("RGB", (cols * tw, ((len(tiles) + cols - 1) // cols) * 2 * th), (40, 40, 40))
        for i, t in enumerate(tiles):
            before, p, q = t[0], t[1], t[2]
            after = t[3] if len(t) > 3 else before
            x0, y0 = (i % cols) * tw, (i // cols) * 2 * th
            crop, box, sx, sy = eye_crop(before, p)
            sheet.paste(crop, (x0, y0))
            crop2, _, _, _ = eye_crop(after, p)
            d = ImageDraw.Draw(crop2)
            for e in EYES:
                corner, up, corner2, low = e
                for lid in (up, low):
                    line = [q[corner]] + [q[j] for j in lid] + [q[corner2]]
                    d.line([((u - box[0]) * sx, (v - box[1]) * sy) for u, v in line], fill=(0, 255, 0), width=1)
            sheet.paste(crop2, (x0, y0 + th))
        sheet.save(a.sheet)
        print("sheet %s" % a.sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
