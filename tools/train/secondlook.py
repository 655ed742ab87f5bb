#!/usr/bin/env python3
"""The detector's second look: a linear model of a face's upright patch, true faces against false.

Reads the lines `detecteval --face-patches FILE` writes (the file, the turn, the box, whether the
turned scans alone found the face, its score, hits, whether it matched a true face, its roll and its
32 x 32 upright patch in hexadecimal), computes each patch's gradient histograms (`features`, the
same sums as `Quorvel_SecondLookScore`), and learns an L2-regularised logistic model of the matched
faces against the others, the two classes weighted alike.

    secondlook.py cv [--manifest M] TRAIN.tsv...                five folds by photo: how well each layout and
                                                 regularisation parts the turned scans' faces
    secondlook.py cv [--manifest M] --pooled TRAIN.tsv...       the same for the pooled faces' own look
    secondlook.py learn [--manifest M] [--pooled [--pooled-rows]] --cell C --lambda L --write FILE.inc TRAIN.tsv...
                                                 the model on every row (or the pooled rows alone),
                                                 written as a C++ table (the pooled faces' with --pooled)
    secondlook.py cv-harvest [--manifest M] --harvest H.tsv... [--cell C] [--lambda L] [--weight W]
                             [--mirror] [--pooled] TRAIN.tsv...
                                                 the same with a harvest's rows (every one a false
                                                 face: `detecteval --ours-oracle 3` on photos without
                                                 a face) added to the learning folds at weights 0 to
                                                 1, judged on the rows' own held-out faces (with
                                                 --pooled their pooled faces)
    secondlook.py learn ... --harvest H.tsv --harvest-weight W [--mirror]
                                                 the model with the harvest at that weight (with
                                                 --mirror every row's mirror image learnt too)
    secondlook.py score MODEL.inc PATCHES.tsv    one line per row: the logit and the row's columns
    secondlook.py sheet MODEL.inc OUT.png PLAIN TURNED PATCHES.tsv...
                                                 a contact sheet of the rows' upright patches by
                                                 logit, each marked kept or dropped at the plain and
                                                 the turned scans' lines (needs OpenCV for python)

Only rows of the training split are meant to be learnt on; `score` reads any split.
"""
import math
import re
import sys

import numpy as np

SIDE = 32
BINS = 9


def kinds_of(manifest):
    """The kind of each row of a manifest, by the file column detecteval prints (the path)."""
    kinds = {}
    with open(manifest) as lines:
        for line in lines:
            f = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(f) >= 3:
                kinds[f[0]] = f[2]
    return kinds


def read(paths, kinds=None):
    """The rows of the files; with kinds (a manifest's), a face that matched no true box is kept
    only on a photo without a face: on a photo with faces it may be a face the boxes left out, a
    part of one or a box off its face, none of them a clean example either way."""
    rows = []
    for path in paths:
        with open(path) as lines:
            text = lines.read().splitlines()
        for line in text:
            f = line.split("\t")
            if len(f) not in (9, 11) or len(f[8]) != 2 * SIDE * SIDE:
                continue
            patch = np.frombuffer(bytes.fromhex(f[8]), np.uint8).reshape(SIDE, SIDE)
            if kinds is not None and f[6] != "1" and kinds.get(f[0]) != "negative":
                continue
            rows.append({"file": f[0], "turn": int(f[1]), "box": f[2], "turned": f[3] == "1",
                         "score": int(f[4]), "hits": int(f[5]), "true": f[6] == "1", "roll": int(f[7]),
                         "patch": patch, "line": line, "pooled": len(f) == 11 and f[9] == "1"})
    return rows


def features(patch, cell):
    """Gradient histograms of a patch: for each cell of cell x cell pixels, the gradient magnitudes
    summed into 9 orientation bins over 0 to 180 degrees, each cell's bins divided by the root of
    the squared sums of the 3 x 3 cells about it (the patch's edge cells by fewer), then the root
    of each value (a steadier scale for the linear model)."""
    p = patch.astype(np.float32)
    gx = np.zeros_like(p)
    gy = np.zeros_like(p)
    gx[:, 1:-1] = p[:, 2:] - p[:, :-2]
    gx[:, 0] = p[:, 1] - p[:, 0]
    gx[:, -1] = p[:, -1] - p[:, -2]
    gy[1:-1, :] = p[2:, :] - p[:-2, :]
    gy[0, :] = p[1, :] - p[0, :]
    gy[-1, :] = p[-1, :] - p[-2, :]
    mag = np.sqrt(gx * gx + gy * gy)
    ang = np.arctan2(gy, gx).astype(np.float32)
    ang = np.where(ang < 0, ang + np.float32(math.pi), ang)
    b = np.minimum((ang * np.float32(BINS / math.pi)).astype(np.int32), BINS - 1)
    n = SIDE // cell
    hist = np.zeros((n, n, BINS), np.float32)
    cy, cx = np.divmod(np.arange(SIDE * SIDE), SIDE)
    # Summed pixel by pixel, row by row, as the engine sums them.
    np.add.at(hist, (cy // cell, cx // cell, b.reshape(-1)), mag.reshape(-1))
    energy = (hist * hist).sum(axis=2)
    out = np.zeros_like(hist)
    for cy in range(n):
        for cx in range(n):
            e = energy[max(0, cy - 1):cy + 2, max(0, cx - 1):cx + 2].sum()
            out[cy, cx] = hist[cy, cx] / np.float32(math.sqrt(e + 1.0))
    return np.sqrt(out).reshape(-1)


def mirrored(rows):
    """The rows and their mirror images (each patch flipped left to right, the same photo)."""
    return list(rows) + [dict(r, patch=np.ascontiguousarray(r["patch"][:, ::-1])) for r in rows]


def matrix(rows, cell):
    return np.stack([features(r["patch"], cell) for r in rows])


def fit(X, y, lam, steps=30, rw=None):
    """Logistic regression with an L2 penalty on the weights (not the bias), the classes weighted
    alike (each row by its weight rw within its class, 1 without); Newton's steps on the penalised
    loss, which is convex."""
    rw = np.ones(len(y)) if rw is None else rw
    w_pos = 0.5 / max(1e-9, rw[y > 0].sum())
    w_neg = 0.5 / max(1e-9, rw[y == 0].sum())
    sw = np.where(y > 0, w_pos, w_neg) * rw
    A = np.hstack([X, np.ones((len(X), 1))])
    d = X.shape[1]
    penalty = np.full(d + 1, lam)
    penalty[d] = 0.0
    theta = np.zeros(d + 1)
    for _ in range(steps):
        p = 1 / (1 + np.exp(-(A @ theta)))
        grad = A.T @ (sw * (p - y)) + penalty * theta
        hess = (A * (sw * p * (1 - p))[:, None]).T @ A + np.diag(penalty + 1e-9)
        step = np.linalg.solve(hess, grad)
        theta -= step
        if np.abs(step).max() < 1e-7:
            break
    return theta[:d], theta[d]


def standardise(X):
    mean = X.mean(axis=0)
    spread = X.std(axis=0) + 1e-3
    return mean, spread


def folds_by_photo(rows):
    """Each row's fold (0 to 4), every face of a photo in one fold (harvested rows of the same
    photo in its fold too)."""
    files = sorted({r["file"] for r in rows})
    rng = np.random.default_rng(7)
    fold_of = {f: int(k) for f, k in zip(files, rng.integers(0, 5, len(files)))}
    return np.array([fold_of[r["file"]] for r in rows])


def out_of_fold(X, y, folds, lam, learnt, rw=None):
    """Each row's logit from the model learnt on the learnt rows of the other four folds (each by
    its weight rw, 1 without)."""
    logit = np.zeros(len(y))
    rw = np.ones(len(y)) if rw is None else rw
    for k in range(5):
        tr, te = (folds != k) & learnt & (rw > 0), folds == k
        mean, spread = standardise(X[tr])
        w, b = fit((X[tr] - mean) / spread, y[tr], lam, rw=rw[tr])
        logit[te] = ((X[te] - mean) / spread) @ w + b
    return logit


def kept_at(logit, y, sel):
    """How many of the selected false faces a line keeps when it keeps 90, 95 and 98 % of the
    selected true ones."""
    t = np.sort(logit[sel & (y > 0)])
    f = logit[sel & (y == 0)]
    cells = []
    for keep in (0.90, 0.95, 0.98):
        line = t[int((1 - keep) * len(t))] if len(t) else 0
        cells.append(f"{keep:.2f}: {int((f >= line).sum())}/{len(f)}")
    return ", ".join(cells)


def cv(rows, cells=(4, 8), lams=(0.001, 0.003, 0.01, 0.03, 0.1), pooled=False):
    """Five folds by photo: false faces kept (turned-only, and all) at each layout and regularisation.
    With pooled, each layout is learnt on the pooled rows alone and on every row, and judged on the
    pooled rows (the faces the pooling of windows that nearly pass made)."""
    folds = folds_by_photo(rows)
    y = np.array([1.0 if r["true"] else 0.0 for r in rows])
    kind = "pooled" if pooled else "turned-only"
    sel = np.array([r["pooled"] if pooled else r["turned"] for r in rows])
    every = np.ones_like(sel)
    print(f"{len(rows)} faces: {int(y.sum())} true, {int((1 - y).sum())} false; {kind} "
          f"{int((sel & (y > 0)).sum())} true, {int((sel & (y == 0)).sum())} false")
    for cell in cells:
        X = matrix(rows, cell)
        for lam in lams:
            if not pooled:
                logit = out_of_fold(X, y, folds, lam, every)
                print(f"cell {cell} lambda {lam}: false faces kept at true kept turned-only "
                      f"{kept_at(logit, y, sel)}; all {kept_at(logit, y, every)}")
                continue
            for name, learnt in (("pooled rows", sel), ("every row", every)):
                logit = out_of_fold(X, y, folds, lam, learnt)
                print(f"cell {cell} lambda {lam} learnt on {name}: pooled false faces kept at pooled true kept "
                      + kept_at(logit, y, sel))


def cv_harvest(rows, harvest, cells=(4, 8), lams=(0.001, 0.003, 0.01, 0.03, 0.1),
               weights=(0.0, 0.1, 0.3, 1.0), mirror=False, pooled=False):
    """Five folds by photo over the rows and a harvest of false rows (faces on photos without a
    face): each layout, regularisation and harvest weight (a harvested row counts that much of a
    row), judged on the rows' own held-out faces alone: false faces kept at 0.90, 0.95 and 0.98
    of the true ones kept (with pooled, on their pooled rows alone)."""
    both = rows + [dict(r, true=False) for r in harvest]
    own = np.arange(len(both)) < len(rows)
    judged = own & np.array([r["pooled"] or not pooled for r in both])
    if mirror:
        # The mirror images learn in their rows' folds and are never judged.
        both = mirrored(both)
        own = np.concatenate([own, np.zeros(len(own), bool)])
        judged = np.concatenate([judged, np.zeros(len(judged), bool)])
    folds = folds_by_photo(both)
    y = np.array([1.0 if r["true"] else 0.0 for r in both])
    print(f"{len(rows)} faces: {int(y[own].sum())} true, {int((1 - y[own]).sum())} false; "
          f"harvest {len(harvest)} false")
    for cell in cells:
        X = matrix(both, cell)
        for lam in lams:
            for weight in weights:
                rw = np.where(own, 1.0, weight)
                logit = out_of_fold(X, y, folds, lam, np.ones(len(y), bool), rw)
                print(f"cell {cell} lambda {lam} harvest {weight}: false faces kept at true kept "
                      f"{kept_at(logit[judged], y[judged], np.ones(int(judged.sum()), bool))}", flush=True)


def learn(rows, cell, lam, out, name="SecondLook", harvest=(), harvest_weight=0.0, mirror=False):
    both = list(rows) + [dict(r, true=False) for r in harvest]
    rw = np.where(np.arange(len(both)) < len(rows), 1.0, harvest_weight)
    if mirror:
        both, rw = mirrored(both), np.concatenate([rw, rw])
    y = np.array([1.0 if r["true"] else 0.0 for r in both])
    keep = rw > 0
    y, rw = y[keep], rw[keep]
    X = matrix([r for r, k in zip(both, keep) if k], cell)
    weight, bias = fit_folded(X, y, lam, rw)
    what = "pooled faces' look" if name == "PooledLook" else "second look"
    extra = ("; the harvest's rows" if len(harvest) and harvest_weight > 0 else "") + \
            ("; every row's mirror image" if mirror else "")
    write_model(out, name, [f"The {what}'s linear model, learnt by tools/train/secondlook.py on the training",
                            f"split's rows ({int(y.sum())} true, {int((1 - y).sum())} false{extra}).",
                            "Do not edit by hand."], cell, bias, weight)
    print(f"wrote {out}: cell {cell}, lambda {lam}, {len(weight)} weights")


def fit_folded(X, y, lam, rw=None):
    """The model on standardised features, folded into one weight per raw feature:
    logit = bias + sum(weight * feature)."""
    mean, spread = standardise(X)
    w, b = fit((X - mean) / spread, y, lam, rw=rw)
    return w / spread, b - float((w * mean / spread).sum())


def write_model(out, name, header, cell, bias, weight):
    """A model as the engine's C++ table: the header's lines as comments, then k<name>Cell,
    k<name>Bias and k<name>Weights."""
    with open(out, "w") as f:
        for line in header:
            f.write(f"// {line}\n")
        f.write(f"constexpr int32_t k{name}Cell = {cell};\n")
        f.write(f"constexpr float k{name}Bias = {bias:.9g}f;\n")
        f.write(f"constexpr float k{name}Weights[{len(weight)}] = {{\n")
        for i in range(0, len(weight), 6):
            f.write("    " + " ".join(f"{v:.9g}f," for v in weight[i:i + 6]) + "\n")
        f.write("};\n")


def read_model(path):
    """A table write_model wrote, whatever its name: (cell, bias, weights)."""
    with open(path) as f:
        text = f.read()
    name = re.search(r"constexpr int32_t k(\w+)Cell = ", text).group(1)
    cell = int(text.split(f"k{name}Cell = ")[1].split(";")[0])
    bias = float(text.split(f"k{name}Bias = ")[1].split("f;")[0])
    body = text.split(f"k{name}Weights[")[1].split("{")[1].split("}")[0]
    weight = np.array([float(v.strip().rstrip("f")) for v in body.replace("\n", " ").split(",") if v.strip()])
    return cell, bias, weight


def sheet(model, out, plain_line, turned_line, paths, tile=112, columns=8):
    import cv2

    cell, bias, weight = read_model(model)
    rows = read(paths)
    scored = sorted(((bias + float(features(r["patch"], cell) @ weight), r) for r in rows), key=lambda x: x[0])
    lines = (len(scored) + columns - 1) // columns
    board = np.full((lines * (tile + 34), columns * tile, 3), 255, np.uint8)
    for i, (z, r) in enumerate(scored):
        y, x = divmod(i, columns)
        top, left = y * (tile + 34), x * tile
        face = cv2.resize(r["patch"], (tile - 8, tile - 8), interpolation=cv2.INTER_NEAREST)
        board[top + 4:top + tile - 4, left + 4:left + tile - 4] = face[:, :, None]
        dropped = z < (turned_line if r["turned"] else plain_line)
        colour = (40, 40, 200) if dropped else (40, 150, 40)
        cv2.rectangle(board, (left + 2, top + 2), (left + tile - 3, top + tile - 3), colour, 2)
        name = r["file"].rsplit("/", 1)[-1].rsplit(".", 1)[0][:14]
        cv2.putText(board, f"{z:+.1f} {'turned' if r['turned'] else 'plain'}", (left + 4, top + tile + 12),
                    cv2.FONT_HERSHEY_SIMPLEX, 0.38, colour, 1, cv2.LINE_AA)
        cv2.putText(board, f"{name} {r['turn']:+d}", (left + 4, top + tile + 27), cv2.FONT_HERSHEY_SIMPLEX, 0.36,
                    (60, 60, 60), 1, cv2.LINE_AA)
    cv2.imwrite(out, board)
    print(f"wrote {out}: {len(scored)} faces, {sum(1 for z, r in scored if z < (turned_line if r['turned'] else plain_line))} dropped")


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    kinds = None
    if len(argv) > 3 and argv[2] == "--manifest":
        kinds = kinds_of(argv[3])
        argv = argv[:2] + argv[4:]
    if argv[1] == "cv":
        pooled = len(argv) > 2 and argv[2] == "--pooled"
        cv(read(argv[3:] if pooled else argv[2:], kinds), pooled=pooled)
    elif argv[1] == "cv-harvest":
        harvest, paths, cells, lams, mirror, i = [], [], (4, 8), (0.001, 0.003, 0.01, 0.03, 0.1), False, 2
        weights, pooled = (0.0, 0.1, 0.3, 1.0), False
        while i < len(argv):
            if argv[i] == "--harvest":
                harvest.append(argv[i + 1])
                i += 2
            elif argv[i] == "--mirror":
                mirror, i = True, i + 1
            elif argv[i] == "--pooled":
                pooled, i = True, i + 1
            elif argv[i] == "--weight":
                weights, i = (float(argv[i + 1]),), i + 2
            elif argv[i] == "--cell":
                cells, i = (int(argv[i + 1]),), i + 2
            elif argv[i] == "--lambda":
                lams, i = (float(argv[i + 1]),), i + 2
            else:
                paths.append(argv[i])
                i += 1
        cv_harvest(read(paths, kinds), read(harvest), cells, lams, weights, mirror, pooled)
    elif argv[1] == "learn":
        cell, lam, out, paths, name, only_pooled = 4, 0.01, None, [], "SecondLook", False
        harvest, harvest_weight, mirror = [], 0.0, False
        i = 2
        while i < len(argv):
            if argv[i] == "--mirror":
                mirror, i = True, i + 1
            elif argv[i] == "--harvest":
                harvest, i = harvest + [argv[i + 1]], i + 2
            elif argv[i] == "--harvest-weight":
                harvest_weight, i = float(argv[i + 1]), i + 2
            elif argv[i] == "--pooled":
                name, i = "PooledLook", i + 1
            elif argv[i] == "--pooled-rows":
                only_pooled, i = True, i + 1
            elif argv[i] == "--cell":
                cell, i = int(argv[i + 1]), i + 2
            elif argv[i] == "--lambda":
                lam, i = float(argv[i + 1]), i + 2
            elif argv[i] == "--write":
                out, i = argv[i + 1], i + 2
            else:
                paths.append(argv[i])
                i += 1
        if not out:
            print("learn needs --write FILE")
            return 2
        rows = read(paths, kinds)
        learn([r for r in rows if r["pooled"]] if only_pooled else rows, cell, lam, out, name,
              read(harvest), harvest_weight, mirror)
    elif argv[1] == "score":
        cell, bias, weight = read_model(argv[2])
        for r in read(argv[3:]):
            z = bias + float(features(r["patch"], cell) @ weight)
            print(f"{z:.4f}\t" + "\t".join(r["line"].split("\t")[:8]))
    elif argv[1] == "sheet" and len(argv) >= 7:
        sheet(argv[2], argv[3], float(argv[4]), float(argv[5]), argv[6:])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
