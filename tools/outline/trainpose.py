#!/usr/bin/python3
"""Trains and measures a pose round for the outline: a ridge regressor from the refinement's inputs
(engine/outline/Refine.h: the shape in the reference frame, the gray levels at the points, the
corner-line profiles) to one similarity of the whole outline in its own frame (shift x and y,
log-scale, and the turn too), applied after the refinement's rounds; measured in the trainer's own
copy of the arithmetic, and written for the engine with --round.

    trainpose.py --train RUNS.tsv [RUNS.tsv ...] [--moved RUNS.tsv ...] --tune RUNS.tsv [--test RUNS.tsv]
                 [--ridge 10,30,100] [--bound E1,...,E6] [--out CHOSEN.npz] [--round ROUNDS.bin OUT.bin]

The runs files come from `outlineeval --runs R.tsv --inputs --box-fits 1` with the rounds the pose
round follows switched on. Every fitted run of the training files is one sample (of the --moved
files, made of the same photos as a --train file, all but the detected box's, which is in that file
already); the target is the similarity (least squares) that lays the chain's outline, in its frame,
onto the teacher's points in the same frame.
The tuning file (detected boxes and the six box variants of the box-move measure) gives, for each
output set and penalty, the error groups of the detected faces' fits and their box move, measured
as tools/outlineeval/runstats.py --detected measures them; the candidate is chosen by the rule of
docs/outline/README.md ("A pose round after the refinement"). --test measures the shipped chain and
the chosen candidate once on another runs file.

--round writes ROUNDS.bin (the rounds the runs were made with) followed by the chosen pose round as one more round of
the refinement's layout (Refine.h), so that the engine runs it as it stands: a similarity s R n + d
is linear in the round's inputs only to first order, so the section holds its first-order form
n + d + log(s) r + turn J r, with r the reference shape in place of n (the term left out is the
log-scale times the outline's difference from the reference shape).
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trainrefine as tr  # noqa: E402

BOUND = 0.003  # how much worse than the shipped chain an error group may end
LESS = 0.0005  # how much less a chosen candidate must move


def read(path, skip_base=False):
    """The reference shape and the fitted runs: (face, variant, iod, roll, teacher, chain, image);
    face counts the faces of the file in order (a meanshape row starts each)."""
    ref, rows, face = None, [], -1
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# reference"):
                ref = np.array(line.split()[2:], np.float64).reshape(95, 2)
                continue
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            if c[2] == "meanshape":
                face += 1
                continue
            if c[7] == "-" or len(c) < 9 or c[8] == "-" or (skip_base and c[2] == "base"):
                continue
            rows.append((face, c[2], float(c[3]), int(c[5]), np.array(c[6].split(), float).reshape(95, 2),
                         np.array(c[7].split(), float).reshape(95, 2), np.array(c[8].split(), float)))
    if ref is None:
        sys.exit("%s: no reference line (write it with outlineeval --runs --inputs)" % path)
    return ref, rows


def target(n, t, roll):
    """(dx, dy, log-scale[, turn]) of the similarity laying n (centred) onto t."""
    d = t.mean(0)
    q = t - d
    nn = (n * n).sum()
    a = (n * q).sum() / nn
    if not roll:
        return [d[0], d[1], np.log(max(a, 1e-3))]
    b = (n[:, 0] * q[:, 1] - n[:, 1] * q[:, 0]).sum() / nn
    return [d[0], d[1], np.log(np.hypot(a, b)), np.arctan2(b, a)]


def inputs(ref, chain, image):
    f = tr.frame(ref, chain)
    n = tr.to_frame(chain, f)
    return f, n, np.concatenate([(n - ref).ravel(), image])


def samples(ref, rows, roll):
    X, Y = [], []
    for _, _, _, _, teacher, chain, image in rows:
        f, n, x = inputs(ref, chain, image)
        X.append(x)
        Y.append(target(n, tr.to_frame(teacher, f), roll))
    return np.array(X), np.array(Y)


def apply(ref, model, chain, image):
    if model is None:
        return chain
    shift, W, bias = model
    f, n, x = inputs(ref, chain, image)
    return tr.from_frame(similar(n, W @ (x - shift) + bias), f)


def similar(n, y):
    """n under the similarity y = (dx, dy, log-scale[, turn])."""
    s = np.exp(y[2])
    c, sn = (np.cos(y[3]), np.sin(y[3])) if len(y) > 3 else (1.0, 0.0)
    return np.stack([s * (c * n[:, 0] - sn * n[:, 1]), s * (sn * n[:, 0] + c * n[:, 1])], 1) + y[:2]


def oracle(ref, rows, roll):
    """The runs with every fit given its own target: what a round that hit its target would give."""
    out = []
    for face, variant, iod, r, teacher, chain, image in rows:
        f, n, _ = inputs(ref, chain, image)
        m = similar(n, target(n, tr.to_frame(teacher, f), roll))
        out.append((face, variant, iod, r, teacher, tr.from_frame(m, f), image))
    return out


def measure(ref, model, rows):
    """Error groups of the detected faces' base fits and the mean box move of their variants."""
    faces = {}
    for face, variant, iod, roll, teacher, chain, image in rows:
        if roll == -1:
            continue
        faces.setdefault(face, {})[variant] = (iod, teacher, apply(ref, model, chain, image))
    errs, moves = [], []
    for v in faces.values():
        if "base" not in v:
            continue
        iod, teacher, base = v["base"]
        d = np.hypot(*(base - teacher).T) / iod
        errs.append([d[a:b + 1].mean() for _, a, b in tr.GROUPS])
        for name, (_, _, p) in v.items():
            if name != "base":
                moves.append((np.hypot(*(p - base).T) / iod).mean())
    return np.array(errs).mean(0), np.mean(moves), len(errs), np.array(moves)


def line(name, e, move, n):
    return "%-18s" % name + "".join("%11.4f" % x for x in e) + "%11.4f  (%d faces)" % (move, n)


def write_round(ref, model, rounds, out):
    shift, W, bias = model
    # Point corrections from (dx, dy, log-scale[, turn]) to first order: d + ls r + turn (-r_y, r_x).
    M = np.zeros((tr.SHAPE, len(bias)))
    M[0::2, 0] = 1
    M[1::2, 1] = 1
    M[0::2, 2], M[1::2, 2] = ref[:, 0], ref[:, 1]
    if len(bias) > 3:
        M[0::2, 3], M[1::2, 3] = -ref[:, 1], ref[:, 0]
    with open(rounds, "rb") as f:
        earlier = f.read()
    with open(out, "wb") as f:
        f.write(earlier)
        f.write(tr.section(b"LRF1", ref, shift, M @ W, M @ bias))
    print("wrote %s (the rounds of %s and the pose round)" % (out, rounds))


def linear(ref, model, rows):
    """The runs with the pose round in its first-order form, points rounded to whole pixels (the engine's)."""
    shift, W, bias = model
    out = []
    for face, variant, iod, r, teacher, chain, image in rows:
        f, n, x = inputs(ref, chain, image)
        y = W @ (x - shift) + bias
        m = n + y[:2] + y[2] * ref
        if len(y) > 3:
            m = m + y[3] * np.stack([-ref[:, 1], ref[:, 0]], 1)
        out.append((face, variant, iod, r, teacher, np.round(tr.from_frame(m, f)), image))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--train", nargs="+", required=True)
    ap.add_argument("--moved", nargs="*", default=[])
    ap.add_argument("--tune", required=True)
    ap.add_argument("--test")
    ap.add_argument("--ridge", default="10,30,100,300,1000,3000,10000")
    ap.add_argument("--out")
    ap.add_argument("--bound", help="the six error groups the candidates are held to (default: the file's chain's)")
    ap.add_argument("--round", nargs=2, metavar=("ROUNDS.bin", "OUT.bin"))
    a = ap.parse_args()
    ref, tune = read(a.tune)
    train = []
    for path in a.train + a.moved:
        r, rows = read(path, skip_base=path in a.moved)
        if not np.allclose(ref, r):
            sys.exit("%s was measured in another reference frame than %s" % (path, a.tune))
        train += rows
    print("training samples: %d" % len(train))
    head = "%-18s" % "tune" + "".join("%11s" % g[0] for g in tr.GROUPS) + "%11s" % "move"
    print(head)
    e0, m0, n0, _ = measure(ref, None, tune)
    print(line("shipped", e0, m0, n0))
    bound = np.array([float(x) for x in a.bound.split(",")]) if a.bound else e0[:-1]
    for roll in (False, True):
        e, m, n, _ = measure(ref, None, oracle(ref, tune, roll))
        print(line("target P%d" % (4 if roll else 3), e, m, n) + "  (each fit laid onto the teacher: chooses nothing)")
    ok_list = []
    for roll in (False, True):
        X, Y = samples(ref, train, roll)
        w = np.ones(len(X))
        for ridge in [float(r) for r in a.ridge.split(",")]:
            model = tr.fit(X, Y, w, ridge)
            e, m, n, _ = measure(ref, model, tune)
            name = "P%d ridge %g" % (4 if roll else 3, ridge)
            ok = (e[:-1] <= bound + BOUND).all()
            print(line(name, e, m, n) + ("" if ok else "  errors out of bound"))
            if ok:
                ok_list.append((m, name, ridge, roll, model))
    if not ok_list or min(c[0] for c in ok_list) > m0 - LESS:
        print("chosen: none (no candidate moves %.4f less than the shipped chain within the error bound)" % LESS)
        return 0
    # The lowest move; moves equal to LESS: without the turn, then the higher penalty.
    low = min(c[0] for c in ok_list)
    best = min((c for c in ok_list if c[0] <= low + LESS), key=lambda c: (c[3], -c[2]))
    m, name, ridge, roll, model = best
    print("chosen: %s (move %.4f against %.4f)" % (name, m, m0))
    e, mv, n, _ = measure(ref, None, linear(ref, model, tune))
    print(line("first order, px", e, mv, n) + "  (the form --round writes, whole pixels)")
    if a.round:
        write_round(ref, model, a.round[0], a.round[1])
    if a.out:
        np.savez(a.out, shift=model[0], W=model[1], bias=model[2], roll=roll, ridge=ridge)
    if a.test:
        rt, test = read(a.test)
        if not np.allclose(ref, rt):
            sys.exit("%s was measured in another reference frame than %s" % (a.test, a.tune))
        print("%-18s" % "test" + head[18:])
        for label, mdl in (("shipped", None), (name, model)):
            e, mv, n, _ = measure(ref, mdl, test)
            print(line(label, e, mv, n))
        e, mv, n, _ = measure(ref, None, linear(ref, model, test))
        print(line("first order, px", e, mv, n))
        e, mv, n, _ = measure(ref, None, oracle(ref, test, roll))
        print(line("target P%d" % (4 if roll else 3), e, mv, n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
