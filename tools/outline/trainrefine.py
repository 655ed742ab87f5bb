#!/usr/bin/python3
"""Trains the outline's refinement (engine/outline/Refine.h): a ridge regressor from the fitted outline
in the normalised frame and the gray samples around its points to the teacher's points.

    trainrefine.py OUT.bin --train RUNS.tsv [RUNS.tsv ...] --tune RUNS.tsv [--ridge 1,10,100]
                   [--eye-weight W] [--after ROUNDS.bin]

The runs files come from `outlineeval --runs R.tsv --inputs --no-refine` (the chain as the fixed steps
leave it, with the refinement's image inputs): the training files from jittered boxes of the training
split (--jitter N, also of the photos turned with --roll), the tuning file from the tuning split's
detected boxes. Every fitted run of the training files is one sample; the targets are the teacher's points carried into the frame of the
chain's outline (the similarity that lays it onto the reference shape) less the chain's own. The
inputs are scaled to unit spread for the ridge penalty; the penalty is the one of --ridge whose
refined outlines end closest to the teacher on the tuning file (mean point error over the eye
distance, detected boxes). Samples whose teacher has an eye closed or half closed (lid gap under
0.2 of the eye's width, the rule of tools/outlineeval/runstats.py) weigh --eye-weight times the
others: they are few. Writes the section layout of Refine.h; with --after, the runs were made with
the rounds of ROUNDS.bin switched on, and OUT.bin gets those rounds followed by the new one.
"""
import argparse
import struct
import sys

import numpy as np

SHAPE = 190
IMAGE = 3 * 95 + 3 * 9
INPUTS = SHAPE + IMAGE


def read(path):
    ref, rows = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# reference"):
                ref = np.array(line.split()[2:], np.float64)
                continue
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            if len(c) < 9 or c[2] == "meanshape" or c[7] == "-" or c[8] == "-":
                continue
            rows.append((c[0], c[2], float(c[3]), np.array(c[6].split(), float).reshape(95, 2),
                         np.array(c[7].split(), float).reshape(95, 2), np.array(c[8].split(), float)))
    if ref is None or ref.shape != (SHAPE,):
        sys.exit("%s: no reference line (write it with outlineeval --runs --inputs)" % path)
    return ref.reshape(95, 2), rows


def frame(ref, p):
    """(centre, a, b) of the similarity n = R (p - centre), R = [a -b; b a], laying p onto ref."""
    c = p.mean(0)
    q = p - c
    qq = (q * q).sum()
    a = (q * ref).sum() / qq
    b = (q[:, 0] * ref[:, 1] - q[:, 1] * ref[:, 0]).sum() / qq
    return c, a, b


def to_frame(p, f):
    c, a, b = f
    q = p - c
    return np.stack([a * q[:, 0] - b * q[:, 1], b * q[:, 0] + a * q[:, 1]], 1)


def from_frame(n, f):
    c, a, b = f
    s = a * a + b * b
    return np.stack([(a * n[:, 0] + b * n[:, 1]) / s, (-b * n[:, 0] + a * n[:, 1]) / s], 1) + c


EYES = ((39, 42, 45, 48), (51, 54, 57, 60))
NARROW = 0.2


def gap_share(p, eye):
    a, up, b, low = (p[i] for i in eye)
    dx, dy = b - a
    return ((dx * (low[1] - a[1]) - dy * (low[0] - a[0])) - (dx * (up[1] - a[1]) - dy * (up[0] - a[0]))) / (
        dx * dx + dy * dy)


def samples(ref, rows, eye_weight=1.0):
    X, Y, w = [], [], []
    for _, _, _, teacher, chain, image in rows:
        f = frame(ref, chain)
        n = to_frame(chain, f)
        X.append(np.concatenate([(n - ref).ravel(), image]))
        Y.append((to_frame(teacher, f) - n).ravel())
        w.append(eye_weight if min(gap_share(teacher, e) for e in EYES) < NARROW else 1.0)
    return np.array(X), np.array(Y), np.array(w)


def fit(X, Y, w, ridge):
    shift = X.mean(0)
    scale = X.std(0) + 1e-6
    Z = (X - shift) / scale
    bias = (Y * w[:, None]).sum(0) / w.sum()
    root = np.sqrt(w)[:, None]
    Zw, Yw = Z * root, (Y - bias) * root
    A = Zw.T @ Zw + ridge * len(Z) * 1e-3 * np.eye(Z.shape[1])
    W = np.linalg.solve(A, Zw.T @ Yw).T / scale  # outputs x inputs, on the shifted inputs
    return shift, W, bias


def apply(ref, model, chain, image):
    shift, W, bias = model
    f = frame(ref, chain)
    n = to_frame(chain, f)
    x = np.concatenate([(n - ref).ravel(), image]) - shift
    return from_frame(n + (W @ x + bias).reshape(95, 2), f)


def section(magic, ref, shift, W, bias):
    """The bytes of one section of Refine.h's layout under `magic` (b"LRF1" a round, b"LLD1" the lid
    round): the header, then the reference shape, shift, weights (outputs x inputs) and bias."""
    out = magic + struct.pack("<II", INPUTS, SHAPE)
    for arr in (ref.ravel(), shift, W.ravel(), bias):
        out += np.asarray(arr, "<f4").tobytes()
    return out


GROUPS = [("edge", 0, 18), ("brows", 19, 38), ("eyes", 39, 62), ("nose", 63, 74), ("outer lips", 75, 86),
          ("inner lips", 87, 94), ("all", 0, 94)]


def group_errors(ref, model, rows):
    out = []
    for _, variant, iod, teacher, chain, image in rows:
        if variant != "base":
            continue
        p = chain if model is None else apply(ref, model, chain, image)
        d = np.hypot(*(p - teacher).T) / iod
        out.append([d[a:b + 1].mean() for _, a, b in GROUPS])
    return np.array(out).mean(0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--train", nargs="+", required=True)
    ap.add_argument("--tune", required=True)
    ap.add_argument("--ridge", default="1,10,100,1000")
    ap.add_argument("--eye-weight", type=float, default=1.0)
    ap.add_argument("--after")
    a = ap.parse_args()
    ref, tune = read(a.tune)
    train = []
    for path in a.train:
        r, rows = read(path)
        if not np.allclose(ref, r):
            sys.exit("%s was measured in another reference frame than %s" % (path, a.tune))
        train += rows
    X, Y, w = samples(ref, train, a.eye_weight)
    print("training samples: %d (%d photos), %d with a narrow eye" % (len(X), len({r[0] for r in train}),
                                                                  (w != 1).sum()))
    print("%-22s" % "tune" + "".join("%11s" % g[0] for g in GROUPS))
    print("%-22s" % "without" + "".join("%11.4f" % e for e in group_errors(ref, None, tune)))
    best = None
    for ridge in [float(r) for r in a.ridge.split(",")]:
        model = fit(X, Y, w, ridge)
        e = group_errors(ref, model, tune)
        print("%-22s" % ("ridge %g" % ridge) + "".join("%11.4f" % v for v in e))
        if best is None or e[-1] < best[0]:
            best = (e[-1], ridge, model)
    _, ridge, (shift, W, bias) = best
    print("chosen: ridge %g" % ridge)
    earlier = b""
    if a.after:
        with open(a.after, "rb") as f:
            earlier = f.read()
    with open(a.out, "wb") as f:
        f.write(earlier)
        f.write(section(b"LRF1", ref, shift, W, bias))
    print("wrote %s" % a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
