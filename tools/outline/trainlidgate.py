#!/usr/bin/python3
"""Trains the outline's shut-eye gate: a logistic model on one eye's own pixels (the refinement's
inputs of that eye in the chain's outline) that tells a shut eye from an open one; where it says shut,
the lids are pulled shut (each upper point and the lower one under it both onto their middle).

    trainlidgate.py --train RUNS.tsv [RUNS.tsv ...] --blinks PREFIX --made PREFIX
                    [--tune RUNS.tsv ...] [--labels closed-eyes.tsv] [--ridge 0.1,1,10,100]
                    [--open-share 5] [--leave-out WORD ...] [--test RUNS.tsv ...] [--out GATE.txt]
                    [--patch CACHE [--along] | --round RIDGE,WEIGHT] [--side PREFIX]

The runs files, the blink video (PREFIX), the made closed eyes (--made) and the held-out blocks are
those of tools/outline/trainlids.py. Shut eyes: the video's shut frames and the made shut eyes; open:
the video's open frames (one in --open-share), and the other training faces' eyes whose teacher's lid
gap is 0.20 of the eye's width or more; half-shut eyes are left out. For each ridge penalty the gate's
threshold is the lowest at which at most 0.5 % of the held-out open eyes are gated shut; the penalty
whose threshold gates the most held-out shut eyes is kept and the model refitted on everything. The
tuning files (and --test, for the record) are then reported: the closed-eye rule's count on their
eyes (with --labels by label) and their eye error, the chain without the pull against the gated pull.

--patch CACHE: the gate's inputs are instead a 16 x 8 patch of the eye read from the photos under
CACHE along the chain's corner line (patch_features). --round RIDGE,WEIGHT: the lid round of
trainlids.py (that ridge and shut weight) moves the eyes the gate says shut, in place of the pull;
the gate's ridge is then the one --ridge gives, and the threshold the lowest at which the gated
round's closed-eye rule fires on at most 0.5 % of the held-out open eyes. --along (with --patch): the patch inputs
also look for the iris along the whole opening (along_features), not only through its middle.
--side PREFIX: the made side-looking faces (sideeyes.py) among the runs; their eyes are open, held out
in the block of their original photo, and counted apart on the held-out blocks. --eye-labels FILE
(tools/outlineeval/train-eyes.tsv): faces labelled shut, open or half that take that label in place of
the teacher's gap or the dip (a blink frame labelled so is kept whatever its dip). --show-open N prints
the chosen ridge's N held-out open eyes scored most shut. --open-cap-by-group: the threshold is the
lowest that gates at most 0.5 % of the video man's held-out open eyes and at most 0.5 % of everyone
else's (threshold_by_group). --sheet PNG draws the chosen ridge's held-out eyes the gate closes and
keeps (eye_sheet; --sheet-only WORD ... keeps the faces whose path holds one). Without --tune only
the training side is looked at. --out writes the gate as
text (threshold, bias, then each input's mean, scale and weight); nothing reads it in the engine.
"""
import argparse
import os
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import closeeyes  # noqa: E402
import trainlids as tl  # noqa: E402
import trainrefine as tr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "outlineeval"))
import runstats  # noqa: E402

EYE_POINTS = (range(39, 51), range(51, 63))
PROFILE = 3 * 95  # where the eyes' profiles start in the image inputs
OPEN_GAP = 0.20
HELD_OPEN = 0.005
PATCHES = False  # the gate's inputs: the eye's patch of the photo (--patch) or the refinement's inputs


def patch_inputs(chain, image, e):
    """One eye's patch inputs, from rows made by with_patches."""
    n = len(image) // 2
    return image[e * n:(e + 1) * n]


def features(chain, image, e):
    if PATCHES:
        return patch_inputs(chain, image, e)
    """One eye's gate inputs: its gray profile across the corner line, the gray level and the gray
    steps (across x unsigned, the face may be mirrored) at its 12 points, the profile's lowest level
    and range, and the chain's lid gap of the eye's width."""
    prof = image[PROFILE + 9 * e:PROFILE + 9 * e + 9]
    pts = np.array([image[3 * i:3 * i + 3] for i in EYE_POINTS[e]])
    pts[:, 1] = np.abs(pts[:, 1])
    return np.concatenate([prof, pts.ravel(), [prof.min(), prof.max() - prof.min(), tr.gap_share(chain, tr.EYES[e])]])


PATCH_X, PATCH_Y = 16, 8
PATCH_OUT, PATCH_ACROSS = 0.1, 0.4  # of the eye's width: past each corner, each side of the corner line


def patch_features(gray, chain, e):
    """One eye's patch inputs from the photo's gray levels: the patch along the chain's corner line
    (each sample the mean of its cell), less its mean over its spread; the darkest sample of the
    smoothed patch and where it lies across; the gray steps' energy across and along; the chain's
    lid gap."""
    corner, up, corner2, low = tr.EYES[e]
    a, b = chain[corner].astype(float), chain[corner2].astype(float)
    d = b - a
    width = float(np.hypot(*d))
    if width < 1e-6:
        return np.zeros(PATCH_X * PATCH_Y + 5 + (ALONG_FEATURES if ALONG else 0))
    ux = d / width
    uy = np.array([-ux[1], ux[0]])
    if np.dot(chain[low] - chain[up], uy) < 0:
        uy = -uy
    mid = 0.5 * (a + b)
    sx = (1 + 2 * PATCH_OUT) * width / PATCH_X
    sy = 2 * PATCH_ACROSS * width / PATCH_Y
    cx = (np.arange(PATCH_X) + 0.5 - PATCH_X / 2) * sx
    cy = (np.arange(PATCH_Y) + 0.5 - PATCH_Y / 2) * sy
    sub = (np.arange(3) - 1) / 3.0
    gx, gy = np.meshgrid(cx, cy)  # rows across, columns along
    acc = np.zeros_like(gx)
    for ox in sub:
        for oy in sub:
            px = gx + ox * sx
            py = gy + oy * sy
            acc += closeeyes.bilinear(gray[..., None], mid[0] + px * ux[0] + py * uy[0],
                                      mid[1] + px * ux[1] + py * uy[1])[..., 0]
    patch = acc / 9
    patch = (patch - patch.mean()) / (patch.std() + 1.0)
    padded = np.pad(patch, 1, mode="edge")
    smooth = sum(padded[i:i + PATCH_Y, j:j + PATCH_X] for i in range(3) for j in range(3)) / 9
    row, _ = np.unravel_index(np.argmin(smooth), smooth.shape)
    across = float(np.mean(np.diff(patch, axis=0) ** 2))
    along = float(np.mean(np.diff(patch, axis=1) ** 2))
    own = np.concatenate([patch.ravel(), [smooth.min(), (row - (PATCH_Y - 1) / 2) / (PATCH_Y / 2), across,
                                          along, tr.gap_share(chain, tr.EYES[e])]])
    return np.concatenate([own, along_features(gray, chain, e)]) if ALONG else own


ALONG = False  # the patch inputs also look along the whole opening (--along)
ALONG_X, ALONG_Y = 20, 12  # columns between the corners, samples down each
ALONG_TOP, ALONG_BOTTOM = -0.3, 0.2  # of the eye's width, across the corner line (towards the lower lid +)
ALONG_FEATURES = 20


def along_features(gray, chain, e):
    """One eye's inputs that find the iris wherever it lies between the corners: for each of ALONG_X
    columns along the chain's corner line its darkest sample (down a column of ALONG_Y, the samples less
    their mean over their spread, smoothed down the column); of those the lowest, the 10th, 25th and
    50th percentiles, how far the darkest column lies from the middle, the share of columns nearly as
    dark, the columns' gray-step energy down them (highest, mean, and the darkest column's), the darkest
    column's own samples, its depth under the columns' median and under its own lightest sample, and how
    much of it is dark."""
    corner, up, corner2, low = tr.EYES[e]
    a, b = chain[corner].astype(float), chain[corner2].astype(float)
    d = b - a
    width = float(np.hypot(*d))
    if width < 1e-6:
        return np.zeros(ALONG_FEATURES)
    ux = d / width
    uy = np.array([-ux[1], ux[0]])
    if np.dot(chain[low] - chain[up], uy) < 0:
        uy = -uy
    cx = (np.arange(ALONG_X) + 0.5) / ALONG_X * width
    cy = (ALONG_TOP + (np.arange(ALONG_Y) + 0.5) / ALONG_Y * (ALONG_BOTTOM - ALONG_TOP)) * width
    step = (ALONG_BOTTOM - ALONG_TOP) * width / ALONG_Y
    gx, gy = np.meshgrid(cx, cy)  # rows down, columns along
    acc = np.zeros_like(gx)
    for oy in (np.arange(3) - 1) / 3.0:
        py = gy + oy * step
        acc += closeeyes.bilinear(gray[..., None], a[0] + gx * ux[0] + py * uy[0], a[1] + gx * ux[1] + py * uy[1])[..., 0]
    col = acc / 3
    col = (col - col.mean()) / (col.std() + 1.0)
    padded = np.pad(col, ((1, 1), (0, 0)), mode="edge")
    smooth = (padded[:-2] + padded[1:-1] + padded[2:]) / 3
    cmin = smooth.min(axis=0)
    k = int(np.argmin(cmin))
    med = float(np.median(cmin))
    lowest = float(cmin[k])
    span = float(np.mean(cmin < lowest + 0.5 * (med - lowest)))
    energy = np.sum(np.diff(col, axis=0) ** 2, axis=0)
    pick = np.linspace(0, ALONG_Y - 1, 8).round().astype(int)
    # How tall the darkest column's dark stretch is: an iris spans many samples, a lash line one or two.
    tall = float(np.mean(smooth[:, k] < lowest + 0.5 * (float(smooth[:, k].max()) - lowest)))
    return np.concatenate([[lowest, np.percentile(cmin, 10), np.percentile(cmin, 25), med,
                            abs((k + 0.5) / ALONG_X - 0.5), span, energy.max(), energy.mean(), energy[k]],
                           col[pick, k], [med - lowest, float(col[:, k].max() - lowest), tall]])


def with_patches(rows, cache):
    """The rows with their image inputs replaced by both eyes' patch inputs read from the photos."""
    from PIL import Image
    by = {}
    for i, x in enumerate(rows):
        by.setdefault(x[0], []).append(i)
    got = {}
    for path, idx in by.items():
        gray = np.asarray(Image.open(os.path.join(cache, path)).convert("L"), np.float64)
        for i in idx:
            x = rows[i]
            got[i] = x[:5] + (np.concatenate([patch_features(gray, x[4], e) for e in range(2)]),)
    return [got[i] for i in range(len(rows))]


SHEET_TILE = (120, 60)  # one eye's crop on the sheet


def eye_crop(gray, chain, e):
    """One eye of the photo, 1.6 of its width along its corner line and 0.8 across, upright."""
    corner, _, corner2, _ = tr.EYES[e]
    a, b = chain[corner].astype(float), chain[corner2].astype(float)
    d = b - a
    width = max(float(np.hypot(*d)), 1.0)
    ux = d / width
    uy = np.array([-ux[1], ux[0]])
    mid = 0.5 * (a + b)
    w, h = SHEET_TILE
    gx, gy = np.meshgrid((np.arange(w) + 0.5 - w / 2) * 1.6 * width / w, (np.arange(h) + 0.5 - h / 2) * 0.8 * width / h)
    return closeeyes.bilinear(gray[..., None], mid[0] + gx * ux[0] + gy * uy[0], mid[1] + gx * ux[1] + gy * uy[1])[..., 0]


def eye_sheet(out, cache, t, shut_s, shut_who, open_s, open_who, chains, only=(), per_block=24):
    """A contact sheet of held-out eyes in four blocks: shut eyes the gate closes, shut eyes it keeps
    open, open eyes it closes (all of them) and open eyes it keeps (the highest scored); each crop
    with its score, no points drawn."""
    from PIL import Image, ImageDraw
    def keep(p):
        return not only or any(w in p for w in only)

    shut = sorted(((s, w) for s, w in zip(shut_s, shut_who) if keep(w[0])), reverse=True)
    opened = sorted(((s, w) for s, w in zip(open_s, open_who) if keep(w[0])), reverse=True)
    blocks = [("shut, closed by the gate", [x for x in shut if x[0] >= t][:per_block]),
              ("shut, kept open", [x for x in shut if x[0] < t][:per_block]),
              ("open, closed by the gate", [x for x in opened if x[0] >= t]),
              ("open, kept (highest scores)", [x for x in opened if x[0] < t][:per_block])]
    cols, (w, h), label = 8, SHEET_TILE, 14
    rows = sum(max(1, -(-len(b) // cols)) for _, b in blocks)
    sheet = Image.new("RGB", (cols * w, rows * (h + label) + len(blocks) * 18), (40, 40, 40))
    draw = ImageDraw.Draw(sheet)
    grays = {}
    y = 0
    for title, items in blocks:
        draw.text((4, y + 3), "%s: %d (threshold %.2f)" % (title, len(items), t), fill=(255, 255, 160))
        y += 18
        for i, (score, (path, e)) in enumerate(items):
            if path not in grays:
                grays[path] = np.asarray(Image.open(os.path.join(cache, path)).convert("L"), np.float64)
            crop = np.clip(eye_crop(grays[path], chains[path], e), 0, 255).astype(np.uint8)
            x0, y0 = (i % cols) * w, y + (i // cols) * (h + label)
            sheet.paste(Image.fromarray(crop).convert("RGB"), (x0, y0))
            draw.text((x0 + 2, y0 + h), "%.2f %s" % (score, os.path.basename(path)[:12]), fill=(220, 220, 220))
        y += max(1, -(-len(items) // cols)) * (h + label)
    sheet.save(out)
    print("wrote %s" % out)


def pull(chain, shut):
    """The outline with the lids of the eyes told shut moved onto their middle line."""
    p = chain.copy()
    for k, (a, b) in enumerate(tl.PAIRS):
        if shut[k // 5]:
            p[a] = p[b] = 0.5 * (chain[a] + chain[b])
    return p


class Gate:
    def __init__(self, mean, scale, w, b, threshold=np.inf):
        self.mean, self.scale, self.w, self.b, self.threshold = mean, scale, w, b, threshold

    def score(self, chain, image, e):
        return float(((features(chain, image, e) - self.mean) / self.scale) @ self.w + self.b)

    def __call__(self, chain, image):
        return pull(chain, [self.score(chain, image, e) >= self.threshold for e in range(2)])


class GatedRound:
    """The lid round's move on the eyes the gate says shut; the other eyes as the chain left them."""

    def __init__(self, ref, gate, round_model):
        self.ref, self.gate, self.round = ref, gate, round_model

    def __call__(self, chain, image):
        p = chain.copy()
        moved = None
        for e in range(2):
            if self.gate.score(chain, image, e) >= self.gate.threshold:
                if moved is None:
                    moved = tl.lids(self.ref, self.round, chain, image)
                idx = list(EYE_POINTS[e])
                p[idx] = moved[idx]
        return p


def fit_round(ref, rows, dips, made, ridge, weight):
    X, Y, w = tl.samples(ref, rows, dips, weight, made)
    return tr.fit(X, Y, w, ridge)


EYE_LABELS = {}  # {face path: "shut", "open" or "half"} set apart from the teacher's gap (--eye-labels)


def eye_label(path, teacher, e, dip, made):
    """1 for an eye the gate learns as shut, 0 as open, None for one left out (half shut): a face of
    --eye-labels by its label, the blink video's by the frame's dip, a made face's by its target lids,
    the others' by the teacher's gap."""
    given = EYE_LABELS.get(path)
    if given is not None:
        return 1 if given == "shut" else 0 if given == "open" else None
    if dip is not None:
        return 1 if dip < tl.SHUT else 0 if dip >= tl.OPEN else None
    if made and path.startswith(made):
        return 1 if tl.made_shut(teacher)[e] else None
    return 0 if tr.gap_share(teacher, tr.EYES[e]) >= OPEN_GAP else None


def round_fires(ref, round_model, rows, dips, made):
    """Per eye of the gate's base held-out eyes (eye_samples' order): whether the round closes it."""
    out = []
    for path, variant, _, teacher, chain, image in rows:
        if variant != "base":
            continue
        f = None
        d = dips.get(path)
        for e in range(2):
            label = eye_label(path, teacher, e, d, made)
            if label is not None:
                if f is None:
                    f = tl.fires(tl.lids(ref, round_model, chain, image))
                out.append(f[e])
    return np.array(out, bool)


def fit(X, y, ridge):
    """Logistic regression by Newton's steps on standardised inputs, the two classes weighed equally."""
    mean = X.mean(0)
    scale = X.std(0) + 1e-6
    Z = np.hstack([(X - mean) / scale, np.ones((len(X), 1))])
    cw = np.where(y > 0, 0.5 / max(y.sum(), 1), 0.5 / max((1 - y).sum(), 1)) * len(y)
    beta = np.zeros(Z.shape[1])
    pen = np.full(Z.shape[1], ridge)
    pen[-1] = 0
    for _ in range(30):
        p = 1 / (1 + np.exp(-np.clip(Z @ beta, -30, 30)))
        g = Z.T @ (cw * (p - y)) + pen * beta
        H = (Z * (cw * p * (1 - p))[:, None]).T @ Z + np.diag(pen)
        step = np.linalg.solve(H, g)
        beta -= step
        if np.abs(step).max() < 1e-8:
            break
    return Gate(mean, scale, beta[:-1], beta[-1])


def eye_samples(rows, dips, made, base_only=False):
    """(features, label 1 shut / 0 open) of the eyes the gate learns from."""
    X, y = [], []
    for path, variant, _, teacher, chain, image in rows:
        if base_only and variant != "base":
            continue
        d = dips.get(path)
        for e in range(2):
            label = eye_label(path, teacher, e, d, made)
            if label is not None:
                X.append(features(chain, image, e))
                y.append(label)
    return np.array(X), np.array(y, float)


def threshold_for(open_scores):
    """The lowest threshold that gates at most HELD_OPEN of the open scores as shut."""
    s = np.sort(open_scores)[::-1]
    allowed = int(np.floor(HELD_OPEN * len(s)))
    return s[allowed] + 1e-9 if allowed < len(s) else -np.inf


VIDEO_MAN = "franck"  # the blink video's man: his frames and stills are one group of open eyes


def threshold_by_group(open_scores, paths):
    """The lowest threshold that gates at most HELD_OPEN of the video man's open eyes and at most
    HELD_OPEN of everyone else's: one man's many easy frames do not loosen it for the others."""
    scores = np.asarray(open_scores, float)
    his = np.array([VIDEO_MAN in p for p in paths], bool)
    return max(threshold_for(scores[his]) if his.any() else -np.inf,
               threshold_for(scores[~his]) if (~his).any() else -np.inf)


def report(ref, name, rows, gate, labels):
    n, k0 = tl.open_fired(ref, None, rows)
    _, k1 = tl.open_fired(ref, gate, rows)
    print("%s: rule fires on %d -> %d of %d eyes; eye error %.4f -> %.4f" %
          (name, k0, k1, n, tl.eye_error(ref, None, rows), tl.eye_error(ref, gate, rows)))
    if labels:
        before = tl.labelled_counts(ref, None, rows, labels)
        after = tl.labelled_counts(ref, gate, rows, labels)
        for label in ("shut", "half", "open", "unlisted"):
            if label in before:
                print("  labelled %-8s: rule fires on %d -> %d of %d eyes" %
                      (label, before[label][1], after[label][1], before[label][0]))


def read_runs(paths, ref=None, leave_out=(), cache=None):
    rows = []
    for path in paths:
        r, got = tr.read(path)
        if ref is not None and not np.allclose(ref, r):
            sys.exit("%s was measured in another reference frame" % path)
        ref = r
        rows += [x for x in got if not any(w in x[0] for w in leave_out)]
    if cache:
        rows = with_patches([x for x in rows if x[1] == "base"], cache)
    return ref, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--train", nargs="+", required=True)
    ap.add_argument("--blinks", required=True)
    ap.add_argument("--made", required=True)
    ap.add_argument("--tune", nargs="*", default=[], help="left out: the training side alone")
    ap.add_argument("--test", nargs="*", default=[])
    ap.add_argument("--labels")
    ap.add_argument("--ridge", default="0.1,1,10,100")
    ap.add_argument("--open-share", type=int, default=5)
    ap.add_argument("--leave-out", nargs="*", default=[])
    ap.add_argument("--round", help="RIDGE,WEIGHT: the lid round moved only where the gate says shut")
    ap.add_argument("--patch", metavar="CACHE", help="the gate on a patch of the eye read from the photos under CACHE")
    ap.add_argument("--along", action="store_true",
                    help="with --patch: inputs that look for the iris along the whole opening too")
    ap.add_argument("--side", metavar="PREFIX",
                    help="made side-looking faces (sideeyes.py): open, held out with their originals")
    ap.add_argument("--eye-labels", help="faces labelled shut, open or half in place of the teacher's gap")
    ap.add_argument("--show-open", type=int, default=0,
                    help="print the chosen ridge's N held-out open eyes scored most shut")
    ap.add_argument("--open-cap-by-group", action="store_true",
                    help="the threshold caps the video man's held-out open eyes and everyone else's apart")
    ap.add_argument("--sheet", help="a PNG of the chosen ridge's held-out eyes the gate closes and keeps")
    ap.add_argument("--sheet-cache", help="the photos' cache for --sheet without --patch")
    ap.add_argument("--sheet-only", nargs="*", default=[], help="only faces whose path holds one of these")
    ap.add_argument("--out")
    a = ap.parse_args()
    if a.sheet and not (a.patch or a.sheet_cache):
        ap.error("--sheet reads the photos: give --patch CACHE or --sheet-cache CACHE")
    global PATCHES, ALONG, EYE_LABELS
    ALONG = a.along
    if a.eye_labels:
        EYE_LABELS = runstats.read_labels(a.eye_labels)
    ref, rows = read_runs(a.train, None, a.leave_out)
    dips = tl.blinks(rows, a.blinks)
    if not dips:
        sys.exit("no training face under %s" % a.blinks)
    rows = [x for x in rows if not (dips.get(x[0], 0) >= tl.OPEN and EYE_LABELS.get(x[0], "open") == "open" and
                                    int(os.path.basename(x[0])[:5]) % a.open_share != 0)]
    order = sorted(dips)
    block = {p: 5 * i // len(order) for i, p in enumerate(order)}
    for path in {x[0] for x in rows if x[0] not in block}:
        block[path] = zlib.crc32(tl.original_of(tl.original_of(path, a.made), a.side).encode()) % 5
    if a.patch:
        PATCHES = True
        rows = with_patches(rows, a.patch)
    X, y = eye_samples(rows, dips, a.made)
    print("training: %d fits of %d faces; gate eyes %d shut, %d open" %
          (len(rows), len({x[0] for x in rows}), int(y.sum()), int((1 - y).sum())))

    if a.round:
        r_ridge, r_weight = (float(v) for v in a.round.split(","))
        g_ridge = float(a.ridge)
        shut_s, open_s, shut_r, open_r = [], [], [], []
        for k in range(5):
            fit_rows = [x for x in rows if block[x[0]] != k]
            held = [x for x in rows if block[x[0]] == k]
            gate = fit(*eye_samples(fit_rows, dips, a.made), g_ridge)
            rnd = fit_round(ref, fit_rows, dips, a.made, r_ridge, r_weight)
            Xh, yh = eye_samples(held, dips, a.made, base_only=True)
            fired = round_fires(ref, rnd, held, dips, a.made)
            s = ((Xh - gate.mean) / gate.scale) @ gate.w + gate.b
            shut_s += list(s[yh > 0])
            open_s += list(s[yh == 0])
            shut_r += list(fired[yh > 0])
            open_r += list(fired[yh == 0])
            print("block %d done" % k, flush=True)
        shut_s, open_s = np.array(shut_s), np.array(open_s)
        shut_r, open_r = np.array(shut_r), np.array(open_r)
        allowed = int(np.floor(HELD_OPEN * len(open_s)))
        cand = np.sort(open_s[open_r])[::-1]
        t = cand[allowed] + 1e-9 if allowed < len(cand) else -np.inf
        print("round alone on the held-out blocks: %d of %d shut eyes, %d of %d open" %
              (shut_r.sum(), len(shut_r), open_r.sum(), len(open_r)))
        print("gated round, threshold %.3f: fires on %d of %d shut eyes, %d of %d open" %
              (t, int((shut_r & (shut_s >= t)).sum()), len(shut_s), int((open_r & (open_s >= t)).sum()),
               len(open_s)))
        gate = fit(X, y, g_ridge)
        gate.threshold = t
        mover = GatedRound(ref, gate, fit_round(ref, rows, dips, a.made, r_ridge, r_weight))
        labels = runstats.read_labels(a.labels) if a.labels else {}
        for path in a.tune:
            report(ref, "tune " + path, read_runs([path], ref)[1], mover, labels)
        for path in a.test:
            report(ref, "test " + path, read_runs([path], ref)[1], mover, labels)
        return 0

    best = None
    for ridge in [float(v) for v in a.ridge.split(",")]:
        shut_s, open_s, side_s, open_who, shut_who, chains = [], [], [], [], [], {}
        for k in range(5):
            gate = fit(*eye_samples([x for x in rows if block[x[0]] != k], dips, a.made), ridge)
            held = [x for x in rows if block[x[0]] == k]
            Xh, yh = eye_samples(held, dips, a.made, base_only=True)
            s = ((Xh - gate.mean) / gate.scale) @ gate.w + gate.b
            shut_s += list(s[yh > 0])
            open_s += list(s[yh == 0])
            who = [(x[0], e) for x in held if x[1] == "base" for e in range(2)
                   if eye_label(x[0], x[3], e, dips.get(x[0]), a.made) is not None]
            open_who += [w for w, v in zip(who, yh) if v == 0]
            shut_who += [w for w, v in zip(who, yh) if v > 0]
            chains.update({x[0]: x[4] for x in held if x[1] == "base"})
            if a.side:
                side_s += [gate.score(x[4], x[5], e) for x in rows if block[x[0]] == k and x[1] == "base" and
                           x[0].startswith(a.side) for e in range(2)]
        if a.open_cap_by_group:
            t = threshold_by_group(open_s, [w[0] for w in open_who])
        else:
            t = threshold_for(np.array(open_s))
        gated = int((np.array(shut_s) >= t).sum())
        print("ridge %-5g held-out blocks: threshold %.3f gates %d of %d shut eyes, %d of %d open" %
              (ridge, t, gated, len(shut_s), int((np.array(open_s) >= t).sum()), len(open_s)), flush=True)
        his = np.array([VIDEO_MAN in w[0] for w in open_who], bool)
        print("  of the open: the video man's %d of %d, the others' %d of %d" %
              (int((np.array(open_s)[his] >= t).sum()), int(his.sum()), int((np.array(open_s)[~his] >= t).sum()),
               int((~his).sum())))
        if a.side:
            print("  of the open: made side-looking eyes %d of %d gated" % (int((np.array(side_s) >= t).sum()),
                                                                          len(side_s)))
        if best is None or gated > best[0]:
            best = (gated, ridge, t, sorted(zip(open_s, open_who), reverse=True)[:a.show_open],
                    (shut_s, shut_who, open_s, open_who, chains))
    _, ridge, t, top, held_eyes = best
    if a.sheet:
        eye_sheet(a.sheet, a.patch or a.sheet_cache, t, *held_eyes, only=a.sheet_only)
    for score, (path, e) in top:
        print("  held-out open eye scored %.2f: %s eye %d" % (score, path, e))
    gate = fit(X, y, ridge)
    gate.threshold = t
    print("chosen: ridge %g, threshold %.3f" % (ridge, t))
    labels = runstats.read_labels(a.labels) if a.labels else {}
    for path in a.tune:
        report(ref, "tune " + path, read_runs([path], ref, cache=a.patch)[1], gate, labels)
    for path in a.test:
        report(ref, "test " + path, read_runs([path], ref, cache=a.patch)[1], gate, labels)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write("# shut-eye gate: threshold, bias, then mean scale weight per input\n")
            f.write("%.9g %.9g\n" % (gate.threshold, gate.b))
            for m, s, w in zip(gate.mean, gate.scale, gate.w):
                f.write("%.9g %.9g %.9g\n" % (m, s, w))
        print("wrote %s" % a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
