#!/usr/bin/python3
"""Turned heads made from frontal training faces, for the detector's profile views.

    turnfaces.py CACHE OUTDIR [--min-deg 25] [--max-deg 50] [--side 100] [--seed 1]
                 [--limit N] [--sheet PNG] [--sheet-faces 48]

The training side holds few heads turned away from the camera (the second teacher reads 24 of
about 1,100 training faces at 20 degrees of yaw or more). This tool turns the frontal ones: each
training face of the second teacher's manifest (manifest-teacher2.tsv) with a yaw and roll under
15 degrees, and its raw mesh (teacher2-raw.jsonl, 468 points), is cut out of its photo with room
around it (three times its box), once as it is and once mirrored (two people's worth of faces a
face), and turned about the vertical axis by a random angle between --min-deg and --max-deg, the
nose to the photo's right:

- every mesh point gets a depth from a head-shaped surface (an ellipsoid over the mesh's extent,
  about as deep as the face is wide, with the nose standing out of it) and is turned with it;
- the head's outline (the mesh's hull pushed out by a fifth) and the cut's border stay where they
  are, so the hair, ears and background between them are stretched or squeezed smoothly;
- the cut is warped triangle by triangle (Delaunay over all those points), far triangles drawn
  first, so the nose and the near cheek cover the far cheek as a turned head does.

The training faces the teacher already reads as turned (|yaw| of 20 or more) are cut out as they
are, mirrored where the nose points left, so every face of the output looks to the right.
Each face's box keeps its side and its place relative to the turned mesh. Only rows of the
training split are read; a photo of the tuning or test split (manifest-split3.tsv) or of a
reserved source is never read.

Writes OUTDIR/NNNNN.jpg (quality 92) and OUTDIR/manifest-yaw-turned.tsv, one line a cut:
path<TAB>x y w h. --sheet writes a contact sheet of a sample, each source cut beside its turn.
"""
import argparse
import json
import math
import os
import random
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))
from collect import reserved  # noqa: E402

NOSE_TIP = 1  # the mesh's nose tip


def read_rows(path):
    for line in open(path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        yield line.rstrip("\n").split("\t")


def iou(a, b):
    l, t = max(a[0], b[0]), max(a[1], b[1])
    r, btm = min(a[2], b[2]), min(a[3], b[3])
    inter = max(0, r - l) * max(0, btm - t)
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def sources(cache):
    """(photo path, box l t r b, yaw, roll, mesh Nx2) of every training face with a mesh."""
    kept = {}
    for c in read_rows(os.path.join(cache, "manifest.tsv")):
        if len(c) >= 4 and c[1] == "train" and not reserved(c[3], c[0]):
            kept[c[0]] = c[3]
    split3 = os.path.join(cache, "manifest-split3.tsv")
    if os.path.exists(split3):
        for c in read_rows(split3):
            if len(c) >= 2 and c[1] != "train":
                kept.pop(c[0], None)
    meshes = {}
    for line in open(os.path.join(cache, "teacher2-raw.jsonl"), encoding="utf-8"):
        r = json.loads(line)
        if r["path"] in kept:
            meshes[r["path"]] = [(f["box"], np.array(f["mesh"], np.float64)) for f in r.get("faces", [])
                                 if len(f.get("mesh", [])) >= 468]
    out = []
    for c in read_rows(os.path.join(cache, "manifest-teacher2.tsv")):
        if len(c) < 6 or c[0] not in kept or c[1] != "train" or c[0] not in meshes:
            continue
        b = [int(v) for v in c[4].split()]
        p = [float(v) for v in c[5].split()]
        for i in range(len(b) // 4):
            box = b[4 * i:4 * i + 4]
            # The mesh whose extent's centre lies nearest the box's, within a quarter of its side
            # (the raw boxes are the mesh detector's own, larger than the teachers' face boxes).
            side = max(box[2] - box[0], box[3] - box[1])
            best, mesh = 0.25 * side, None
            for _, m in meshes[c[0]]:
                mc = (m.min(0) + m.max(0)) / 2.0
                d = math.hypot(mc[0] - (box[0] + box[2]) / 2.0, mc[1] - (box[1] + box[3]) / 2.0)
                if d <= best:
                    best, mesh = d, m
            if mesh is not None:
                out.append((c[0], box, p[3 * i], p[3 * i + 1], mesh))
    return out


def cut(photo, box, mesh, side):
    """The square of three times the box about its centre (edges repeated), brought to a box side
    of `side` pixels; the box and mesh in its pixels."""
    bw = box[2] - box[0]
    cx, cy = (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0
    half = 1.5 * max(bw, box[3] - box[1])
    s = side / float(max(bw, box[3] - box[1]))
    n = int(round(2 * half * s))
    m = np.array([[s, 0, (half - cx) * s], [0, s, (half - cy) * s]])
    interp = cv2.INTER_AREA if s < 1 else cv2.INTER_LINEAR
    if s < 1:
        # Area-average first so the warp's bilinear lookups do not alias.
        small = cv2.resize(photo, None, fx=s, fy=s, interpolation=cv2.INTER_AREA)
        m2 = np.array([[1, 0, (half - cx) * s], [0, 1, (half - cy) * s]])
        img = cv2.warpAffine(small, m2, (n, n), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    else:
        img = cv2.warpAffine(photo, m, (n, n), flags=interp, borderMode=cv2.BORDER_REPLICATE)
    mb = [(box[0] - cx + half) * s, (box[1] - cy + half) * s, (box[2] - cx + half) * s, (box[3] - cy + half) * s]
    mm = (mesh - [cx, cy] + half) * s
    return img, mb, mm


def mirror(img, box, mesh):
    w = img.shape[1]
    m = mesh.copy()
    m[:, 0] = w - m[:, 0]
    return img[:, ::-1].copy(), [w - box[2], box[1], w - box[0], box[3]], m


def turn(img, box, mesh, degrees):
    """The cut with its head turned by `degrees` about the vertical axis (nose to the right), and
    the turned face's box."""
    n = img.shape[1]
    lo, hi = mesh.min(0), mesh.max(0)
    cx, cy = (lo + hi) / 2.0
    a, b = (hi - lo) / 2.0
    u, v = (mesh[:, 0] - cx) / a, (mesh[:, 1] - cy) / b
    depth = 0.9 * a
    z = depth * np.sqrt(np.clip(1 - 0.8 * u * u - 0.3 * v * v, 0.02, None))
    nx, ny = mesh[NOSE_TIP]
    # The nose: a ridge from the tip up towards the brows, highest at the tip.
    dy = np.where(mesh[:, 1] < ny, (mesh[:, 1] - ny) / (0.45 * b), (mesh[:, 1] - ny) / (0.12 * b))
    z = z + 0.3 * a * np.exp(-0.5 * (((mesh[:, 0] - nx) / (0.13 * a)) ** 2 + dy * dy))
    t = math.radians(degrees)
    turned = mesh.copy()
    turned[:, 0] = cx + (mesh[:, 0] - cx) * math.cos(t) + z * math.sin(t)
    zt = -(mesh[:, 0] - cx) * math.sin(t) + z * math.cos(t)
    # Fixed points: the head's outline and the cut's border.
    hull = cv2.convexHull(mesh.astype(np.float32)).reshape(-1, 2).astype(np.float64)
    centre = np.array([cx, cy])
    outline = centre + 1.2 * (hull - centre)
    k = 6
    edge = [(i * (n - 1) / k, 0) for i in range(k)] + [(n - 1, i * (n - 1) / k) for i in range(k)] + \
        [((k - i) * (n - 1) / k, n - 1) for i in range(k)] + [(0, (k - i) * (n - 1) / k) for i in range(k)]
    fixed = np.vstack([outline, np.array(edge)])
    fixed = np.clip(fixed, 0, n - 1)
    src = np.vstack([mesh, fixed])
    dst = np.vstack([turned, fixed])
    zz = np.concatenate([zt, np.full(len(fixed), -1e9)])
    # Delaunay over the source points (duplicates dropped), then each triangle warped.
    sub = cv2.Subdiv2D((0, 0, n, n))
    index = {}
    for i, (x, y) in enumerate(src):
        key = (round(float(x), 3), round(float(y), 3))
        if key in index or not (0 <= x < n and 0 <= y < n):
            continue
        index[key] = i
        sub.insert((float(x), float(y)))
    tris = []
    for tr in sub.getTriangleList():
        ids = [index.get((round(float(tr[2 * j]), 3), round(float(tr[2 * j + 1]), 3))) for j in range(3)]
        if None in ids:
            continue
        tris.append((float(np.mean(zz[ids])), ids))  # the background's first, then far to near
    tris.sort(key=lambda x: x[0])
    out = img.copy()
    for _, ids in tris:
        s3, d3 = src[ids].astype(np.float32), dst[ids].astype(np.float32)
        x0, y0 = np.floor(d3.min(0)).astype(int) - 1
        x1, y1 = np.ceil(d3.max(0)).astype(int) + 2
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, n), min(y1, n)
        if x1 <= x0 or y1 <= y0:
            continue
        m = cv2.getAffineTransform((d3 - [x0, y0]).astype(np.float32), s3)
        patch = cv2.warpAffine(img, m, (x1 - x0, y1 - y0), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                               borderMode=cv2.BORDER_REPLICATE)
        mask = np.zeros((y1 - y0, x1 - x0), np.uint8)
        poly = np.round(d3 - [x0, y0]).astype(np.int32)
        cv2.fillConvexPoly(mask, poly, 255)
        cv2.polylines(mask, [poly], True, 255, 1)
        region = out[y0:y1, x0:x1]
        region[mask > 0] = patch[mask > 0]
    # The box: its side kept, its place relative to the mesh's extent carried over.
    tl, th = turned.min(0), turned.max(0)
    bx = (box[0] + box[2]) / 2.0 - cx
    ncx = (tl[0] + th[0]) / 2.0 + bx * (th[0] - tl[0]) / (hi[0] - lo[0])
    w = box[2] - box[0]
    return out, [ncx - w / 2.0, box[1], ncx + w / 2.0, box[3]]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("cache")
    ap.add_argument("outdir")
    ap.add_argument("--min-deg", type=float, default=25)
    ap.add_argument("--max-deg", type=float, default=50)
    ap.add_argument("--side", type=int, default=100, help="box side of the cuts in pixels")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--limit", type=int, default=0, help="at most this many source faces (0: all)")
    ap.add_argument("--sheet", help="contact sheet PNG of a sample")
    ap.add_argument("--sheet-faces", type=int, default=48)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.outdir, exist_ok=True)
    faces = sources(args.cache)
    if args.limit:
        faces = faces[:args.limit]
    rows, sheet = [], []
    turned_count = real_count = 0
    photo_path, photo = None, None
    for path, box, yaw, roll, mesh in faces:
        if min(box[2] - box[0], box[3] - box[1]) < 40:
            continue
        frontal = abs(yaw) < 15 and abs(roll) < 15
        if not frontal and abs(yaw) < 20:
            continue
        if path != photo_path:
            photo_path = path
            photo = cv2.imread(os.path.join(args.cache, path), cv2.IMREAD_COLOR)
        if photo is None:
            continue
        img, b, m = cut(photo, box, mesh, args.side)
        if not frontal:
            if yaw < 0:
                img, b, m = mirror(img, b, m)
            pairs = [(img, b, img, b)]
            real_count += 1
        else:
            pairs = []
            for flip in (False, True):
                i2, b2, m2 = mirror(img, b, m) if flip else (img, b, m)
                o, ob = turn(i2, b2, m2, rng.uniform(args.min_deg, args.max_deg))
                pairs.append((i2, b2, o, ob))
                turned_count += 1
        for before, bb, after, ab in pairs:
            name = "%05d.jpg" % len(rows)
            cv2.imwrite(os.path.join(args.outdir, name), after, [cv2.IMWRITE_JPEG_QUALITY, 92])
            x, y = int(round(ab[0])), int(round(ab[1]))
            rows.append("%s\t%d %d %d %d" % (name, x, y, int(round(ab[2] - ab[0])), int(round(ab[3] - ab[1]))))
            if args.sheet and len(sheet) < args.sheet_faces and rng.random() < 0.15:
                sheet.append((before, bb, after, ab))
    with open(os.path.join(args.outdir, "manifest-yaw-turned.tsv"), "w", encoding="utf-8") as f:
        f.write("# turned heads made by tools/train/turnfaces.py (box: x y w h)\n")
        f.write("\n".join(rows) + "\n")
    print("%d source faces, %d turned cuts, %d cuts of heads the teacher reads as turned" %
          (len(faces), turned_count, real_count))
    if args.sheet and sheet:
        cell = 160
        cols = 8
        tiles = []
        for before, bb, after, ab in sheet:
            pair = []
            for im, bx in ((before, bb), (after, ab)):
                s = cell / im.shape[1]
                t = cv2.resize(im, (cell, cell), interpolation=cv2.INTER_AREA)
                p = [int(round(v * s)) for v in bx]
                cv2.rectangle(t, (p[0], p[1]), (p[2], p[3]), (0, 255, 0), 1)
                pair.append(t)
            tiles.append(np.vstack(pair))
        while len(tiles) % cols:
            tiles.append(np.zeros_like(tiles[0]))
        grid = np.vstack([np.hstack(tiles[r:r + cols]) for r in range(0, len(tiles), cols)])
        cv2.imwrite(args.sheet, grid)


if __name__ == "__main__":
    main()
