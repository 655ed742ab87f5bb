#!/usr/bin/python3
"""Figures of `outlineeval --runs` files: errors per group against the teacher, stability under box
changes, and the closed-eye rule on the teacher's and the chain's eyes.

    runstats.py RUNS.tsv [--faces] [--detected]

Errors are point distances over the teacher's inter-ocular distance, averaged per face over each
group (face edge 0-18, brows 19-38, eyes 39-62, nose 63-74, outer lips 75-86, inner lips 87-94,
all 95), then over the faces; from the detected box ("base") and, beside it, the mean shape placed
in that box. Stability: for every box variant that is not the detected box (shifts of 2 pixels,
scales of 0.9 and 1.1), the mean move of the 95 points against the chain from the detected box,
over the inter-ocular distance, averaged over the variants and faces.

Closed-eye rule: the makeup engine's (engine/makeup/EyeLineLash.cpp, KFM_EyeClosed): the lids'
middles (42/48, 54/60) closer across the corner line than 0.12 of the corner distance. An eye counts
as closed when the teacher's points say so, as half closed when the teacher's lid gap is 0.12 to
0.2 of its width, open above.

--faces prints each face's mean error and the lid gaps of its eyes; --detected leaves out the faces
fitted in the teacher's box (outlineeval --teacher-boxes). --min-iod PX counts the closed-eye rule
also over the faces whose teacher's eye distance is at least PX pixels: below some 20 pixels an eye is
a few pixels tall, and neither the teacher's lids nor the chain's can tell open from closed there.
--labels FILE counts the rule also on eyes labelled by looking (tools/outlineeval/closed-eyes.tsv:
a face's path, then "shut", "open" or "half" for both its eyes), as the teacher's lids do not close
on a shut eye.
"""
import argparse
import sys

import numpy as np

GROUPS = [("edge", 0, 18), ("brows", 19, 38), ("eyes", 39, 62), ("nose", 63, 74), ("outer lips", 75, 86),
          ("inner lips", 87, 94), ("all", 0, 94)]
CLOSED = 0.12
HALF = 0.20
EYES = ((39, 42, 45, 48), (51, 54, 57, 60))


def read_runs(path):
    faces = {}  # (path, face number in file order) -> {variant: (teacher, chain or None)}
    order = []
    last = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            path_, split, variant, iod, box, roll, teacher, chain = c[:8]
            if variant == "meanshape":
                last = (path_, box, len(order))
                order.append(last)
                faces[last] = {"iod": float(iod), "split": split, "box": box, "roll": int(roll)}
            key = last
            t = np.array(teacher.split(), float).reshape(95, 2)
            ch = None if chain == "-" else np.array(chain.split(), float).reshape(95, 2)
            faces[key][variant] = (t, ch)
    return [(k, faces[k]) for k in order]


def errors(pts, want, iod):
    d = np.hypot(*(pts - want).T) / iod
    return [d[a:b + 1].mean() for _, a, b in GROUPS]


def gap_share(p, eye):
    a, up, b, low = (p[i] for i in eye)
    dx, dy = b - a
    across = lambda q: dx * (q[1] - a[1]) - dy * (q[0] - a[0])
    return (across(low) - across(up)) / (dx * dx + dy * dy)


def read_labels(path):
    """{face path: "shut", "open" or "half"} of a file of eyes labelled by looking."""
    labels = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(c) >= 2:
                labels[c[0]] = c[1]
    return labels


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("runs")
    ap.add_argument("--faces", action="store_true", help="print each face's mean error and eye gaps")
    ap.add_argument("--detected", action="store_true", help="only the faces the detector found")
    ap.add_argument("--min-iod", type=float, default=0, help="closed-eye counts also on faces this large")
    ap.add_argument("--labels", help="eyes labelled by looking: path, then shut, open or half")
    a = ap.parse_args()
    labels = read_labels(a.labels) if a.labels else {}
    labelled = {}  # label -> [eyes, fitted, fired]
    faces = [(k, v) for k, v in read_runs(a.runs) if not a.detected or v["roll"] != -1]
    chain, mean, failed, moves, move_groups = [], [], 0, [], []
    per_variant = {}
    eye_rows = []  # (teacher gap share, chain gap share or None, the teacher's eye distance)
    for key, v in faces:
        iod = v["iod"]
        t, m = v["meanshape"]
        mean.append(errors(m, t, iod))
        t, base = v["base"]
        if key[0] in labels:
            c = labelled.setdefault(labels[key[0]], [0, 0, 0])
            for eye in EYES:
                c[0] += 1
                c[1] += base is not None
                c[2] += base is not None and gap_share(base, eye) < CLOSED
        if base is None:
            failed += 1
            for eye in EYES:
                eye_rows.append((gap_share(t, eye), None, iod))
            continue
        e = errors(base, t, iod)
        chain.append(e)
        for eye in EYES:
            eye_rows.append((gap_share(t, eye), gap_share(base, eye), iod))
        for name, run in v.items():
            if name in ("base", "meanshape", "iod", "split", "box", "roll") or run[1] is None:
                continue
            p = run[1]
            d = np.hypot(*(p - base).T) / iod
            moves.append(d.mean())
            move_groups.append([d[a_:b_ + 1].mean() for _, a_, b_ in GROUPS])
            per_variant.setdefault(name, []).append(d.mean())
        if a.faces:
            print("%-60s all %.3f eyes %.3f gaps teacher %s chain %s" % (
                key[0], e[-1], e[2], " ".join("%.2f" % gap_share(t, eye) for eye in EYES),
                " ".join("%.2f" % gap_share(base, eye) for eye in EYES)))
    n = len(faces)
    print("faces: %d (fitted from the detected box: %d, not fitted: %d)" % (n, len(chain), failed))
    print("%-34s" % "" + "".join("%11s" % g[0] for g in GROUPS) + "   failed>0.10")
    for name, rows in (("mean shape in the detected box", mean), ("chain from the detected box", chain)):
        r = np.array(rows)
        print("%-34s" % name + "".join("%11.3f" % x for x in r.mean(0)) + "   %d of %d" % ((r[:, -1] > 0.10).sum(), len(r)))
    if moves:
        print("box variants: %d fits; mean point move over the eye distance %.4f (median %.4f, 90%% %.4f, max %.3f)" % (
            len(moves), np.mean(moves), np.median(moves), np.percentile(moves, 90), np.max(moves)))
        print("%-34s" % "mean move per group" + "".join("%11.4f" % x for x in np.array(move_groups).mean(0)))
        print("per variant: " + ", ".join("%s %.4f" % (k, np.mean(x)) for k, x in sorted(per_variant.items())))
    fires = lambda rows: sum(1 for r in rows if r[1] is not None and r[1] < CLOSED)
    fitted = lambda rows: sum(1 for r in rows if r[1] is not None)
    floors = [0] + ([a.min_iod] if a.min_iod > 0 else [])
    for floor in floors:
        rows_ = [r for r in eye_rows if r[2] >= floor]
        closed = [r for r in rows_ if r[0] < CLOSED]
        half = [r for r in rows_ if CLOSED <= r[0] < HALF]
        opened = [r for r in rows_ if r[0] >= HALF]
        print("closed-eye rule (lid gap under %.2f of the eye's width)%s:" % (
            CLOSED, " on faces with eyes %g pixels apart or more" % floor if floor else ""))
        for name, rows in (("teacher closed", closed), ("teacher half closed (%.2f-%.2f)" % (CLOSED, HALF), half),
                           ("teacher open", opened)):
            print("  %-34s eyes %4d, fitted %4d, rule fires on the chain's points %4d" % (
                name, len(rows), fitted(rows), fires(rows)))
    if a.labels:
        print("closed-eye rule on the eyes labelled by looking (%s):" % a.labels)
        for name in ("shut", "half", "open"):
            c = labelled.get(name, [0, 0, 0])
            print("  %-34s eyes %4d, fitted %4d, rule fires on the chain's points %4d" % (name, c[0], c[1], c[2]))
    gaps = np.array([(r[0], r[1]) for r in eye_rows if r[1] is not None])
    if len(gaps):
        print("  lid gap share, mean teacher %.3f chain %.3f; mean |chain - teacher| %.3f" % (
            gaps[:, 0].mean(), gaps[:, 1].mean(), np.abs(gaps[:, 1] - gaps[:, 0]).mean()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
