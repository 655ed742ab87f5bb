#!/usr/bin/env python3
"""A linear model of the outline stages' per-point scores: true faces against the detector's false faces.

Reads the rows of `fitcheck-eval.py` (the last column: stage 1's 95 point scores, then stage 2's,
3's and 4's eye points, 143 in all), learns an L2-regularised logistic model on the first file's
rows (the training split), each score standardised by the training true faces' mean and spread, and
draws the line on the model's logit: the highest line that keeps every true face of all the files
out of the line moved a quarter of the way towards the true faces' median. Prints, for each
regularisation tried, the false faces each file's rows put below the line, and with --write FILE the
chosen model as a C++ table.

    tools/retouch/learnpoints.py train.tsv tune.tsv turned.tsv [--own own.tsv] [--lambda L] [--write F]
"""
import math
import sys

FEATURES = 143


def read(path):
    rows = []
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        if len(f) < 14 or f[13] == "-":
            continue
        x = [float(v) for v in f[13].split()]
        if len(x) != FEATURES:
            continue
        rows.append((f[0], f[3] == "true", f[8] == "dropped", x))
    return rows


def standardise(rows):
    true = [x for _, t, _, x in rows if t]
    mean = [sum(x[i] for x in true) / len(true) for i in range(FEATURES)]
    spread = [math.sqrt(max(1.0, sum((x[i] - mean[i]) ** 2 for x in true) / len(true))) for i in range(FEATURES)]
    return mean, spread


def learn(rows, mean, spread, lam, steps=400):
    xs = [[(x[i] - mean[i]) / spread[i] for i in range(FEATURES)] for _, _, _, x in rows]
    ys = [1.0 if t else 0.0 for _, t, _, _ in rows]
    nt = sum(ys)
    nf = len(ys) - nt
    # Each class weighs as much as the other.
    ws = [0.5 / nt if y else 0.5 / nf for y in ys]
    w = [0.0] * FEATURES
    b = 0.0
    rate = 0.5
    for _ in range(steps):
        gw = [lam * wi for wi in w]
        gb = 0.0
        for x, y, c in zip(xs, ys, ws):
            z = b + sum(wi * xi for wi, xi in zip(w, x))
            p = 1.0 / (1.0 + math.exp(-max(-30.0, min(30.0, z))))
            d = (p - y) * c
            gb += d
            for i in range(FEATURES):
                gw[i] += d * x[i]
        w = [wi - rate * g for wi, g in zip(w, gw)]
        b -= rate * gb
    return w, b


def logit(x, mean, spread, w, b):
    return b + sum(wi * (xi - m) / s for wi, xi, m, s in zip(w, x, mean, spread))


def main():
    args = sys.argv[1:]
    out = None
    lams = [0.3, 0.1, 0.03, 0.01]
    own = []
    if "--write" in args:
        i = args.index("--write")
        out = args[i + 1]
        del args[i:i + 2]
    if "--lambda" in args:
        i = args.index("--lambda")
        lams = [float(args[i + 1])]
        del args[i:i + 2]
    if "--own" in args:
        i = args.index("--own")
        own = read(args[i + 1])
        del args[i:i + 2]
    sets = [(p, read(p)) for p in args]
    train = sets[0][1]
    mean, spread = standardise(train)
    for lam in lams:
        w, b = learn(train, mean, spread, lam)
        trueValues = sorted(logit(x, mean, spread, w, b) for _, rows in sets for _, t, _, x in rows if t)
        trueValues += [logit(x, mean, spread, w, b) for _, _, _, x in own]
        trueValues.sort()
        worst, median = trueValues[0], trueValues[len(trueValues) // 2]
        # The worst true face must lie beyond the line moved a quarter of the way to the median.
        line = (worst - 0.25 * median) / 0.75
        print("lambda %g: true faces worst %.2f, median %.2f; line %.2f" % (lam, worst, median, line))
        for path, rows in sets:
            false = [(p, d, logit(x, mean, spread, w, b)) for p, t, d, x in rows if not t]
            below = [f for f in false if f[2] < line]
            newly = [f for f in below if not f[1]]
            print("  %s: false faces %d, below the line %d (%d not dropped by the check): %s" %
                  (path, len(false), len(below), len(newly), ", ".join(f[0].split("/")[-1] for f in newly)))
        if out:
            with open(out, "w") as f:
                f.write("// Written by tools/retouch/learnpoints.py from the training photos' outlined faces: the\n")
                f.write("// outline stages' per-point scores (stage 1's 95 points, then stages 2 to 4's eye points),\n")
                f.write("// standardised by the true faces' mean and spread, and the logistic model's weights.\n")
                f.write("// clang-format off\n")
                for name, values in (("kPointScoreMean", mean), ("kPointScoreSpread", spread), ("kPointScoreWeight", w)):
                    f.write("constexpr double %s[%d] = {\n" % (name, FEATURES))
                    for i in range(0, FEATURES, 8):
                        f.write("  " + " ".join("%.6g," % v for v in values[i:i + 8]) + "\n")
                    f.write("};\n")
                f.write("constexpr double kPointScoreBias = %.6g;\n" % b)
                f.write("constexpr double kPointScoreLine = %.4f;\n" % line)
                f.write("// clang-format on\n")


main()
