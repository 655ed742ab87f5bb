#!/usr/bin/python3
"""Turned heads made from frontal training faces, for the detector's profile views.

    turnfaces.py CACHE OUTDIR [--min-deg 25] [--max-deg 50] [--side 100] [--seed 1]
                 [--limit N] [--sheet PNG] [--sheet-faces 48] [--whole-head] [--frames-cap N]
                 [--jobs N]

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

With --whole-head the whole head turns, not the face alone (turn_head): its outline widens and
moves, the near ear and temple come into view and the far cheek goes out of it.

Writes OUTDIR/NNNNN.jpg (quality 92) and OUTDIR/manifest-yaw-turned.tsv, one line a cut:
path<TAB>x y w h. --sheet writes a contact sheet of a sample, each source cut beside its turn.
"""
import argparse
import json
import math
import multiprocessing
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


def triangles(points, n, inside=True):
    """Delaunay triangles (index triples) over the points of an n x n cut, duplicates dropped; with
    `inside` only the points inside the cut."""
    sub = cv2.Subdiv2D((0, 0, n, n) if inside else (-n, -n, 3 * n, 3 * n))
    index = {}
    for i, (x, y) in enumerate(points):
        key = (round(float(x), 3), round(float(y), 3))
        if key in index or (inside and not (0 <= x < n and 0 <= y < n)):
            continue
        index[key] = i
        sub.insert((float(x), float(y)))
    out = []
    for tr in sub.getTriangleList():
        ids = [index.get((round(float(tr[2 * j]), 3), round(float(tr[2 * j + 1]), 3))) for j in range(3)]
        if None not in ids:
            out.append(ids)
    return out


def draw_triangles(img, out, src, dst, tris, edges):
    """Each triangle of img at src drawn into out at dst, in the order given (later ones cover);
    with `edges` its outline pixels too."""
    n = img.shape[1]
    for ids in tris:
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
        if edges:
            cv2.polylines(mask, [poly], True, 255, 1)
        region = out[y0:y1, x0:x1]
        region[mask > 0] = patch[mask > 0]


def turned_box(box, mesh, turned):
    """The turned face's box: its side kept, its place relative to the mesh's extent carried over."""
    lo, hi = mesh.min(0), mesh.max(0)
    tl, th = turned.min(0), turned.max(0)
    bx = (box[0] + box[2]) / 2.0 - (lo[0] + hi[0]) / 2.0
    ncx = (tl[0] + th[0]) / 2.0 + bx * (th[0] - tl[0]) / (hi[0] - lo[0])
    w = box[2] - box[0]
    return [ncx - w / 2.0, box[1], ncx + w / 2.0, box[3]]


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
    # Delaunay over the source points, then each triangle warped: the background's first, then far
    # to near.
    tris = sorted(((float(np.mean(zz[ids])), ids) for ids in triangles(src, n)), key=lambda x: x[0])
    out = img.copy()
    draw_triangles(img, out, src, dst, [ids for _, ids in tris], True)
    return out, turned_box(box, mesh, turned)


def head_rows(mesh, n):
    """The head's outline row by row, as a frontal photo shows it: for each row of the cut from the
    top of the skull to the chin, (centre, half-width, centre's depth, half-depth) of the head's
    cross-section. Above the mouth the skull (an ellipse a tenth wider than the face and reaching a
    quarter of the face's height above it), below the jaw (the face's own outline); both deeper than
    wide, their fronts where the face is, the turning axis behind the face."""
    lo, hi = mesh.min(0), mesh.max(0)
    cx = (lo[0] + hi[0]) / 2.0
    fw, fh = hi[0] - lo[0], hi[1] - lo[1]
    hull = cv2.convexHull(mesh.astype(np.float32)).reshape(-1, 2).astype(np.float64)
    sy, sb, sa = lo[1] + 0.25 * fh, 0.5 * fh, 0.55 * fw
    front = 0.72 * fw  # the face's front, measured from the axis
    rows = {}
    for y in range(max(0, int(math.floor(lo[1] - 0.25 * fh))), min(n, int(math.ceil(hi[1])) + 1)):
        # The hull's extent on this row.
        xs = []
        for i in range(len(hull)):
            (x0, y0), (x1, y1) = hull[i], hull[(i + 1) % len(hull)]
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        skull = sa * math.sqrt(max(0.0, 1 - ((y - sy) / sb) ** 2))
        jaw = 0.0
        jc = cx
        if len(xs) >= 2:
            jaw, jc = 1.05 * (max(xs) - min(xs)) / 2.0, (max(xs) + min(xs)) / 2.0
        if skull <= 0 and jaw <= 0:
            continue
        if skull >= jaw:
            a, c = skull, cx
            d = 1.25 * a
        else:
            a, c = jaw, jc
            d = max(1.25 * a, 0.5 * front)
        d = min(d, front + 0.5 * a)
        rows[y] = (c, a, front - d, d)
    return rows


def turn_head(img, box, mesh, degrees):
    """The cut with the whole head turned by `degrees` about the vertical axis (nose to the right):
    the skull, hair, ears and jaw as one body deeper than wide (head_rows), so its outline widens
    and moves as a turned head's does and the back of the head comes into view (its colour taken
    from the head's edge on that row), and the face's mesh, with the nose standing out, turned
    with it over the head. The background and everything below the chin stay. Returns the cut
    and the turned face's box."""
    n = img.shape[1]
    t = math.radians(degrees)
    st, ct = math.sin(t), math.cos(t)
    lo, hi = mesh.min(0), mesh.max(0)
    cx = (lo[0] + hi[0]) / 2.0
    rows = head_rows(mesh, n)
    out = img.copy()
    mapx = np.tile(np.arange(n, dtype=np.float32), (n, 1))
    mapy = np.tile(np.arange(n, dtype=np.float32)[:, None], (1, n))
    covered = np.zeros((n, n), bool)
    xp = np.arange(n, dtype=np.float64)
    for y, (c, a, z0, d) in rows.items():
        # Where the head stood on this row the background is unknown: bridge it from its two sides
        # (only the jaw's rows show any of it; the skull's turned outline covers its old one).
        l, r = int(max(0, math.floor(c - a))), int(min(n - 1, math.ceil(c + a)))
        if r > l + 1:
            w = np.linspace(0.0, 1.0, r - l + 1)[:, None]
            out[y, l:r + 1] = ((1 - w) * img[y, l].astype(np.float64) + w * img[y, r].astype(np.float64)).astype(img.dtype)
        # The view ray at x' meets the turned cross-section where its rotation back meets the
        # upright one: X = p - z s, Z = q + z c.
        p = cx + (xp - cx) * ct
        q = (xp - cx) * st
        P, Q = p - c, q - z0
        A = st * st / (a * a) + ct * ct / (d * d)
        B = 2 * (-P * st / (a * a) + Q * ct / (d * d))
        C = P * P / (a * a) + Q * Q / (d * d) - 1
        disc = B * B - 4 * A * C
        hit = disc >= 0
        z = (-B + np.sqrt(np.where(hit, disc, 0))) / (2 * A)
        X, Z = p - z * st, q + z * ct
        front = Z >= z0
        side = np.sign(X - c)
        back = np.clip((z0 - Z) / d, 0, 1)
        src = np.where(front, X, c + side * a * (0.88 - 0.2 * back))
        mapx[y, hit] = src[hit]
        covered[y, hit] = True
    warped = cv2.remap(img, mapx, mapy, cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    out[covered] = warped[covered]
    # The face's mesh over it: each point on its row's cross-section, the nose standing out.
    u = np.zeros(len(mesh))
    z = np.zeros(len(mesh))
    for i, (x, y) in enumerate(mesh):
        row = rows.get(int(round(y)))
        if row is None:
            row = rows[min(rows, key=lambda k: abs(k - y))]
        c, a, z0, d = row
        u[i] = np.clip((x - c) / a, -0.98, 0.98)
        z[i] = z0 + d * math.sqrt(1 - u[i] * u[i])
    fw, fh = hi[0] - lo[0], hi[1] - lo[1]
    nx, ny = mesh[NOSE_TIP]
    dy = np.where(mesh[:, 1] < ny, (mesh[:, 1] - ny) / (0.225 * fh), (mesh[:, 1] - ny) / (0.06 * fh))
    z = z + 0.15 * fw * np.exp(-0.5 * (((mesh[:, 0] - nx) / (0.065 * fw)) ** 2 + dy * dy))
    turned = mesh.copy()
    turned[:, 0] = cx + (mesh[:, 0] - cx) * ct + z * st
    zt = -(mesh[:, 0] - cx) * st + z * ct
    tris = []
    for ids in triangles(mesh, n, inside=False):
        s3, d3 = mesh[ids], turned[ids]
        before = np.cross(s3[1] - s3[0], s3[2] - s3[0])
        after = np.cross(d3[1] - d3[0], d3[2] - d3[0])
        if before * after <= 0:
            continue  # turned away from the camera: the head beneath shows there
        tris.append((float(np.mean(zt[ids])), ids))
    tris.sort(key=lambda x: x[0])
    draw_triangles(img, out, mesh, turned, [ids for _, ids in tris], False)
    return out, turned_box(box, mesh, turned)


def cap_frames(faces, cap):
    """At most `cap` frontal faces of each video's frames, evenly spread over the video: a talking
    head filmed for minutes is one person, and would otherwise outnumber the photos of everyone
    else. Turned faces are all kept."""
    by_video = {}
    for i, (path, box, yaw, roll, _) in enumerate(faces):
        folder = os.path.dirname(path)
        if "/frames/" in "/" + folder + "/" and abs(yaw) < 15 and abs(roll) < 15:
            by_video.setdefault(folder, []).append(i)
    drop = set()
    for rows in by_video.values():
        if len(rows) > cap:
            kept = {rows[j * len(rows) // cap] for j in range(cap)}
            drop.update(r for r in rows if r not in kept)
    return [f for i, f in enumerate(faces) if i not in drop]


_ARGS = None


def make_cuts(item):
    """The cuts of one source face: (before, its box, after, its box) for each."""
    path, box, yaw, mesh, angles = item
    photo = cv2.imread(os.path.join(_ARGS.cache, path), cv2.IMREAD_COLOR)
    if photo is None:
        return None
    img, b, m = cut(photo, box, mesh, _ARGS.side)
    if not angles:
        if yaw < 0:
            img, b, m = mirror(img, b, m)
        return [(img, b, img, b)]
    pairs = []
    for flip, degrees in zip((False, True), angles):
        i2, b2, m2 = mirror(img, b, m) if flip else (img, b, m)
        o, ob = (turn_head if _ARGS.whole_head else turn)(i2, b2, m2, degrees)
        pairs.append((i2, b2, o, ob))
    return pairs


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
    ap.add_argument("--whole-head", action="store_true",
                    help="turn the whole head (outline, hair, ears, jaw) with the face, not the face alone")
    ap.add_argument("--frames-cap", type=int, default=0,
                    help="at most this many faces of one video's frames (a folder under a 'frames' folder; 0: all)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="processes turning faces at once")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.outdir, exist_ok=True)
    faces = sources(args.cache)
    if args.limit:
        faces = faces[:args.limit]
    # The angles are drawn here in the faces' order, so the output does not depend on --jobs.
    work = []
    if args.frames_cap:
        faces = cap_frames(faces, args.frames_cap)
    for path, box, yaw, roll, mesh in faces:
        if min(box[2] - box[0], box[3] - box[1]) < 40:
            continue
        frontal = abs(yaw) < 15 and abs(roll) < 15
        if not frontal and abs(yaw) < 20:
            continue
        angles = [rng.uniform(args.min_deg, args.max_deg) for _ in range(2)] if frontal else []
        work.append((path, box, yaw, mesh, angles))
    global _ARGS
    _ARGS = args
    rows, sheet = [], []
    turned_count = real_count = 0
    with multiprocessing.Pool(max(1, args.jobs)) as pool:
        for pairs in pool.imap(make_cuts, work, chunksize=4):
            if pairs is None:
                continue
            if len(pairs) == 1:
                real_count += 1
            else:
                turned_count += len(pairs)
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
