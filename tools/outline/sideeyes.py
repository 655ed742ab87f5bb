#!/usr/bin/python3
"""Makes open eyes that look to the side from open eyes looking ahead, for the outline's shut-eye gate
(tools/outline/trainlidgate.py): an open eye whose iris sits near a corner is still open.

    sideeyes.py POINTS.tsv CACHE OUT.tsv [--split train] [--leave-out WORD ...] [--min-iod 25]
                [--near 0.24,0.38] [--folder made-side] [--seed 1] [--sheet OUT.png [--sheet-faces 48]]

The faces are those closeeyes.py closes (the split's faces with both eyes open, at least --min-iod
pixels apart, turned 35 degrees or less). In each eye the iris and pupil are found as the darkest disc
of a fifth of the eye's width along the opening between the teacher's lids, its radius where the
gray level around it rises half way to the white's; both irises of a face are then moved along the
opening towards the same side of the photo (the faces take turns), each one's middle put a share of
the eye's width drawn from --near away from that corner, on the opening's middle line there. Behind
the moved iris the opening is filled with the white's own colour (the mean of the opening's lighter
pixels away from the iris, shaded towards the lids as the eye's white is). Only pixels inside the
opening are written (at least MARGIN pixels within the teacher's lids): the lids, the lashes and
everything outside the opening keep their values, and the face's points are its original ones. An eye
whose iris already sits off the middle, or that shows no iris darker than its white, leaves its face
out. The made photo goes to CACHE/FOLDER/<the photo's path>.jpg, the face to OUT.tsv in the point
set's layout.

--sheet writes a contact sheet: each face's eye band before and after (not for committing unless the
photos' licence allows it).
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import closeeyes as C  # noqa: E402

FIND = 0.2  # the iris disc searched for, radius of the eye's width
RADIUS = (0.14, 0.27)  # the iris radius found is kept within these shares of the eye's width
CENTRED = 0.12  # an iris further than this share of the width off the middle already looks aside
CONTRAST = 20.0  # the white at least this much lighter than the iris (gray levels)
MARGIN = 0.5  # pixels within the lids that may be written
FEATHER = 1.0  # the moved disc's and the fill's soft edge, pixels
FILL = 1.2  # the fill behind reaches this many of the iris radius (and 1.5 pixels) from where it was


class Opening:
    """The eye's opening between the teacher's lids: its pixels, in the eye's frame and in the photo."""

    def __init__(self, src, eye):
        h, w = src.shape[:2]
        corners = [eye.to_image(x, y) for x in (0.0, eye.w) for y in (-eye.w, eye.w)]
        xs = [c[0] for c in corners]
        ys = [c[1] for c in corners]
        self.left, self.right = max(0, int(np.floor(min(xs)))), min(w, int(np.ceil(max(xs))) + 1)
        self.top, self.bottom = max(0, int(np.floor(min(ys)))), min(h, int(np.ceil(max(ys))) + 1)
        gy, gx = np.mgrid[self.top:self.bottom, self.left:self.right].astype(np.float64)
        rx, ry = gx - eye.o[0], gy - eye.o[1]
        self.x = rx * eye.ux[0] + ry * eye.ux[1]
        self.y = rx * eye.uy[0] + ry * eye.uy[1]
        self.yu, self.yl = eye.curve(eye.up, self.x), eye.curve(eye.low, self.x)
        self.inside = (self.x > 0) & (self.x < eye.w) & (self.y > self.yu + MARGIN) & (self.y < self.yl - MARGIN)
        self.rgb = src[self.top:self.bottom, self.left:self.right]
        self.gray = self.rgb.mean(axis=2)


def middle_line(eye, x):
    x = np.asarray(x, np.float64)
    return 0.5 * (eye.curve(eye.up, x) + eye.curve(eye.low, x))


def find_iris(eye, op):
    """(middle x in the eye's frame, radius, iris gray, white gray) or None: the darkest disc along the
    opening's middle line."""
    r = FIND * eye.w
    gx, gy, g = op.x[op.inside], op.y[op.inside], op.gray[op.inside]
    if len(g) < 12:
        return None
    best = None
    for cx in np.arange(r, eye.w - r + 1e-9, 0.5):
        near = (gx - cx) ** 2 + (gy - middle_line(eye, cx)) ** 2 < r * r
        if near.sum() >= 6:
            m = float(g[near].mean())
            if best is None or m < best[0]:
                best = (m, cx)
    if best is None:
        return None
    cx = best[1]
    d = np.hypot(gx - cx, gy - middle_line(eye, cx))
    far = g[d > 1.3 * r]
    if len(far) < 6:
        return None
    white = float(np.percentile(far, 75))
    iris = float(g[d < 0.5 * r].mean()) if (d < 0.5 * r).any() else best[0]
    # The radius: where the ring's mean gray first passes half way from the iris to the white.
    radius = RADIUS[1] * eye.w
    for rr in np.arange(RADIUS[0] * eye.w, RADIUS[1] * eye.w, 0.5):
        ring = (d >= rr) & (d < rr + 1.0)
        if ring.sum() >= 3 and g[ring].mean() > 0.5 * (iris + white):
            radius = rr
            break
    return cx, float(radius), iris, white


def white_fill(eye, op, cx, radius):
    """The white's colour at each pixel of the opening: the mean of its lighter pixels away from the
    iris, times a shade fitted to how far across the opening they lie (darker towards the lids)."""
    half = np.maximum(0.5 * (op.yl - op.yu), 1e-6)
    across = np.abs(op.y - 0.5 * (op.yu + op.yl)) / half
    d = np.hypot(op.x - cx, op.y - middle_line(eye, cx))
    pick = op.inside & (d > radius + 2.0)
    if pick.sum() >= 6:
        pick &= op.gray >= np.median(op.gray[pick])
    if pick.sum() < 3:
        pick = op.inside & (d > radius + 2.0)
    if pick.sum() < 3:
        return None
    colour = op.rgb[pick].mean(axis=0)
    level = op.gray[pick] / max(float(op.gray[pick].mean()), 1e-6)
    A = np.stack([np.ones(int(pick.sum())), across[pick]], axis=1)
    coef = np.linalg.lstsq(A, level, rcond=None)[0] if pick.sum() >= 4 else np.array([1.0, 0.0])
    coef[1] = min(coef[1], 0.0)  # never lighter towards the lids
    shade = np.clip(coef[0] + coef[1] * across, 0.6, 1.1)
    return colour[None, None, :] * shade[..., None]


def look_aside(src, out, eye, side, near):
    """Moves the eye's iris towards the corner on the photo's side (-1 left, +1 right) so that its middle
    lies near (of the eye's width) from that corner; writes only the opening's pixels of out. Returns
    (old x, new x, radius) in the eye's frame, or None where the eye was left alone."""
    op = Opening(src, eye)
    got = find_iris(eye, op)
    if got is None:
        return None
    cx, radius, iris, white = got
    if abs(cx - 0.5 * eye.w) > CENTRED * eye.w or white - iris < CONTRAST:
        return None
    to_far_corner = side * eye.ux[0] > 0  # the eye's x grows towards the photo's side
    nx = (1.0 - near) * eye.w if to_far_corner else near * eye.w
    dx = nx - cx
    dy = float(middle_line(eye, nx) - middle_line(eye, cx))
    fill = white_fill(eye, op, cx, radius)
    if fill is None:
        return None
    d_old = np.hypot(op.x - cx, op.y - middle_line(eye, cx))
    d_new = np.hypot(op.x - nx, op.y - middle_line(eye, nx))
    # The moved disc read from where it was; the fill over where it was.
    sx, sy = eye.to_image(op.x - dx, op.y - dy)
    moved = C.bilinear(src, sx, sy)
    val = op.rgb.copy()
    fa = np.clip((FILL * radius + 1.5 - d_old) / FEATHER + 0.5, 0.0, 1.0)[..., None]
    val = val * (1 - fa) + fill * fa
    ia = np.clip((radius - d_new) / FEATHER + 0.5, 0.0, 1.0)[..., None]
    val = val * (1 - ia) + moved * ia
    region = out[op.top:op.bottom, op.left:op.right]
    region[op.inside] = val[op.inside]
    return cx, nx, radius


def side_face(src, out, p, side, near):
    """Both eyes of the face looking towards side; True where both moved (out holds the made face),
    False where either eye was left alone (out unchanged)."""
    trial = out.copy()
    for e in C.EYES:
        if look_aside(src, trial, C.Eye(p, e), side, near) is None:
            return False
    out[:] = trial
    return True


def main():
    ap = C.face_arguments("made-side")
    ap.add_argument("--near", default="0.24,0.38")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    lo, hi = (float(v) for v in a.near.split(","))
    rng = np.random.default_rng(a.seed)
    by_photo = C.faces_by_photo(a)
    made, tiles, n, skipped = [], [], 0, 0
    for path in sorted(by_photo):
        faces = [(c, p) for c, p in by_photo[path] if C.usable(c, p, a.min_iod)]
        if not faces:
            continue
        img = Image.open(os.path.join(a.cache, path)).convert("RGB")
        src = np.asarray(img, np.float64)
        out = src.copy()
        rows = []
        for c, p in faces:
            side = -1 if n % 2 == 0 else 1
            n += 1
            if not side_face(src, out, p, side, float(rng.uniform(lo, hi))):
                skipped += 1
                continue
            row = list(c)
            row[0] = os.path.join(a.folder, path) + ".jpg"
            rows.append(row)
            if a.sheet and len(tiles) < a.sheet_faces:
                tiles.append((img, p))
        if not rows:
            continue
        made += rows
        done = Image.fromarray(np.clip(np.rint(out), 0, 255).astype(np.uint8))
        tiles = [(t[0], t[1], done) if t[0] is img else t for t in tiles]
        target = os.path.join(a.cache, a.folder, path) + ".jpg"
        os.makedirs(os.path.dirname(target), exist_ok=True)
        done.save(target, quality=95)
    with open(a.out, "w", encoding="utf-8") as f:
        f.write("# lumetrix-train outline points 1: made side-looking eyes (tools/outline/sideeyes.py) from %s\n" %
                os.path.basename(a.points))
        for row in made:
            f.write("\t".join(row) + "\n")
    print("%d faces of %d photos made to look aside into %s (%d faces left alone)" %
          (len(made), len({r[0] for r in made}), a.out, skipped))
    if a.sheet and tiles:
        cols, tw, th = 4, 200, 70
        sheet = Image.new("RGB", (cols * tw, ((len(tiles) + cols - 1) // cols) * 2 * th), (40, 40, 40))
        for i, (before, p, after) in enumerate(tiles):
            x0, y0 = (i % cols) * tw, (i // cols) * 2 * th
            sheet.paste(C.eye_crop(before, p)[0], (x0, y0))
            sheet.paste(C.eye_crop(after, p)[0], (x0, y0 + th))
        sheet.save(a.sheet)
        print("sheet %s" % a.sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
