#!/usr/bin/env python3
"""The fit check's look: a linear model of the face's patch along its fitted outline, true faces
against false ones, and the line it draws.

Reads the rows `fitrows` prints (the photo, the box, the detector's score, the pooled flag, the
shipped check's verdict, the 32 x 32 outline-aligned patch in hexadecimal), each set with the
manifest that holds its photos' true boxes (`MANIFEST:ROWS`; `-:ROWS` for photos whose faces are all
true, `harvest:ROWS` for boxes placed on photos without a face, all false). A detected face is true
when its box meets a true box at IoU 0.3 or more; on a photo without a face it is false; on a photo
with faces it is left out of the learning (it may be a face the boxes left out) and counted false
when a line is judged, as the fit check's count does. The features are the second look's gradient
histograms (tools/train/secondlook.py), cells of 4 pixels.

    learnfitlook.py cv SET...                          five folds by photo: held-out false faces
                                                       below the held-out true faces' 1st percentile,
                                                       for each regularisation
    learnfitlook.py learn --lambda L --write FILE.inc SET...
                                                       the model on every row and its mirror image,
                                                       written as a C++ table
    learnfitlook.py line MODEL.inc --true SET... --choose SET...
                                                       the room rule's line over the true faces of
                                                       both kinds of set, and what it drops of the
                                                       --choose sets' faces beyond the shipped check

Only rows of the training split are meant to be learnt on.
"""
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "train"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))
from secondlook import features, fit_folded, matrix, mirrored, read_model, write_model  # noqa: E402
from collect import read_manifest  # noqa: E402
from boxes import iou  # noqa: E402

SIDE = 32
CELL = 4
LAMBDAS = (0.001, 0.003, 0.01, 0.03, 0.1)


def truths(manifest):
    """Each photo's kind and true boxes."""
    out = {}
    for f in read_manifest(manifest):
        nums = [int(x) for x in f[4].split()]
        out[f[0]] = (f[2], [tuple(nums[i:i + 4]) for i in range(0, len(nums) - 3, 4)])
    return out


def read_set(spec, learning):
    """The rows of one set, each with "true" (True, False) and its patch; rows that are neither
    (an unmatched face on a photo with faces, when learning) are left out."""
    source, path = spec.split(":", 1)
    boxes = None if source in ("-", "harvest") else truths(source)
    rows = []
    with open(path) as lines:
        for line in lines:
            f = line.rstrip("\n").split("\t")
            if len(f) != 6 or len(f[5]) != 2 * SIDE * SIDE:
                continue
            box = tuple(int(v) for v in f[1].split())
            if source == "-":
                true = True
            elif source == "harvest":
                true = False
            else:
                kind, known = boxes.get(f[0], ("", []))
                true = any(iou(box, t) >= 0.3 for t in known)
                if not true and learning and kind != "negative":
                    continue
            patch = np.frombuffer(bytes.fromhex(f[5]), np.uint8).reshape(SIDE, SIDE)
            rows.append({"file": f[0], "box": f[1], "score": int(f[2]), "kept": f[4] == "kept",
                         "true": true, "patch": patch, "set": path})
    return rows


def photo_of(name):
    """The photo a row comes from, its turned copies (`turncopies.py`: the path's folders joined by
    "__", "_+20" or "_-20" before the extension) taken for the photo itself."""
    stem = os.path.splitext(name.replace("/", "__"))[0]
    return re.sub(r"_[+-]20$", "", stem)


def folds_by_photo(rows):
    """Each row's fold (0 to 4): every face of a photo and of its turned copies in one fold."""
    photos = sorted({photo_of(r["file"]) for r in rows})
    rng = np.random.default_rng(7)
    fold_of = {f: int(k) for f, k in zip(photos, rng.integers(0, 5, len(photos)))}
    return np.array([fold_of[photo_of(r["file"])] for r in rows])


def cv(rows):
    rows = mirrored(rows)
    X = matrix(rows, CELL)
    y = np.array([1.0 if r["true"] else 0.0 for r in rows])
    folds = folds_by_photo(rows)
    print("# rows %d (%d true, %d false, mirror images among them)" % (len(y), y.sum(), len(y) - y.sum()))
    print("lambda\tfalse below the true faces' 1 %\tof false\tfalse below the lowest true")
    for lam in LAMBDAS:
        logit = np.zeros(len(y))
        for k in range(5):
            test = folds == k
            w, b = fit_folded(X[~test], y[~test], lam)
            logit[test] = X[test] @ w + b
        line = np.percentile(logit[y > 0], 1)
        print("%g\t%d\t%d\t%d" % (lam, (logit[y == 0] < line).sum(), (y == 0).sum(),
                                  (logit[y == 0] < logit[y > 0].min()).sum()))


def write(rows, lam, out):
    both = mirrored(rows)
    X = matrix(both, CELL)
    y = np.array([1.0 if r["true"] else 0.0 for r in both])
    weight, bias = fit_folded(X, y, lam)
    write_model(out, "FitLook", ["The fit check's look along the outline: a linear model learnt by",
                                 "tools/retouch/learnfitlook.py on the training split's fitted faces (%d true, %d false"
                                 % (y.sum() / 2, (len(y) - y.sum()) / 2),
                                 "rows, each with its mirror image; lambda %g). Do not edit by hand." % lam],
                CELL, bias, weight)
    print("wrote %s: lambda %g, %d weights" % (out, lam, len(weight)))


def line(model, true_sets, choose_sets):
    _, bias, weight = read_model(model)
    pool = [r for spec in true_sets for r in read_set(spec, False) if r["true"]]
    chosen = [r for spec in choose_sets for r in read_set(spec, False)]
    every = pool + chosen
    for r in every:
        r["look"] = float(features(r["patch"], CELL) @ weight + bias)
    true = np.array([r["look"] for r in every if r["true"]])
    worst, median = true.min(), np.median(true)
    at = (worst - median / 4) / 0.75
    print("# true faces %d: worst %.2f, 1 %% %.2f, median %.2f; the line L = %.2f" %
          (len(true), worst, np.percentile(true, 1), median, at))
    for r in sorted((r for r in every if r["true"]), key=lambda r: r["look"])[:8]:
        print("lowest true\t%.2f\t%s\t%s\t%s" % (r["look"], r["set"], r["file"], r["box"]))
    for spec in choose_sets:
        rows = [r for r in chosen if r["set"] == spec.split(":", 1)[1]]
        false = [r for r in rows if not r["true"]]
        reach = [r for r in false if r["kept"]]
        print("%s: false %d, the shipped check keeps %d, the look drops %d of them; true %d, dropped %d" %
              (spec, len(false), len(reach), sum(r["look"] < at for r in reach),
               sum(r["true"] for r in rows), sum(r["true"] and r["look"] < at for r in rows)))
        for r in reach:
            if r["look"] < at:
                print("dropped\t%.2f\t%s\t%s" % (r["look"], r["file"], r["box"]))


def main(argv):
    if len(argv) >= 2 and argv[0] == "cv":
        cv([r for spec in argv[1:] for r in read_set(spec, True)])
    elif len(argv) >= 6 and argv[0] == "learn" and argv[1] == "--lambda" and argv[3] == "--write":
        write([r for spec in argv[5:] for r in read_set(spec, True)], float(argv[2]), argv[4])
    elif len(argv) >= 5 and argv[0] == "line" and argv[2] == "--true" and "--choose" in argv:
        k = argv.index("--choose")
        line(argv[1], argv[3:k], argv[k + 1:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
