#!/usr/bin/python3
"""Trains the outline's lid round (engine/outline/Refine.h, magic "LLD1"): a ridge regressor of the
refinement's layout that moves only the eye points, so the lids follow a closing eye.

    trainlids.py OUT.bin --train RUNS.tsv [RUNS.tsv ...] --blinks PREFIX --tune RUNS.tsv [RUNS.tsv ...]
                 [--ridge 100,300,1000,3000] [--shut-weight 1,3,10] [--open-share 5] [--leave-out WORD ...]
                 [--made PREFIX] [--labels closed-eyes.tsv]

The runs files come from `outlineeval --runs R.tsv --inputs` (the chain with its rounds, the lid
round off as by default, and the refinement's image inputs at its points). Faces whose path starts
with PREFIX (the blink video's every frame, tools/outline/blinkpoints.sh) are told shut, half shut
or open by the dip of the teacher's lid gap against its running median (blinks()); on shut frames
the target lids are the teacher's both moved onto their middle line, elsewhere the teacher's
points. Of the video's open
frames one in --open-share is used, so that one man does not outweigh the other faces. Paths holding
a --leave-out word are not trained on (the tuning and test people).

Faces whose path starts with --made are closed eyes made from open faces (tools/outline/closeeyes.py,
the made photo at PREFIX<the original's path>.jpg): their teacher points are already the made eye's
targets; an eye whose target lid gap is under the closed-eye rule's counts as shut (weighed as the
video's shut frames), the others as half shut.

The ridge penalty and the shut frames' weight are chosen on the blink video alone, five blocks of it
held out of the fit in turn: the pair whose closed-eye rule (tools/outlineeval/runstats.py) fires on
the most shut eyes of the held-out blocks while firing on at most 0.5 % of their open eyes. With
--made the made faces and their originals (open) are held out too, in five blocks by photo (a made face
with its original), and their shut and open eyes count with the video's. The tuning files are then
only reported (the rule fires on their open eyes before and after, and their eye error; with
--labels also on their eyes labelled by looking), for the shipping rule of docs/outline/README.md.
"""
import argparse
import os
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trainrefine as tr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "outlineeval"))
import runstats  # noqa: E402

FIRST, LAST = 39, 62  # the eye points
CLOSED = 0.12  # the makeup engine's closed-eye rule (KFM_EyeClosed)
SHUT, OPEN = 0.70, 0.85  # dip of the lid gap against its running median
WINDOW = 25  # frames each side of the running median
# The lids of each eye from corner to corner: upper 40-44 (51-56), lower 50-46 (62-58) under them.
PAIRS = [(40 + k, 50 - k) for k in range(5)] + [(52 + k, 62 - k) for k in range(5)]
OUT_COLS = np.arange(2 * FIRST, 2 * (LAST + 1))


def mean_gap(p):
    return 0.5 * (tr.gap_share(p, tr.EYES[0]) + tr.gap_share(p, tr.EYES[1]))


def blinks(rows, prefix):
    """{path: dip} for the base fits of the faces under prefix: the teacher's mean lid gap of both eyes
    over its running median within the same folder (one video), frames in name order."""
    by = {}
    for path, variant, _, teacher, _, _ in rows:
        if variant == "base" and path.startswith(prefix):
            by.setdefault(os.path.dirname(path), []).append((path, mean_gap(teacher)))
    out = {}
    for frames in by.values():
        frames.sort()
        g = np.array([x[1] for x in frames])
        for i, (path, v) in enumerate(frames):
            out[path] = v / np.median(g[max(0, i - WINDOW):i + WINDOW + 1])
    return out


def shut_target(teacher):
    t = teacher.copy()
    for a, b in PAIRS:
        t[a] = t[b] = 0.5 * (teacher[a] + teacher[b])
    return t


def made_shut(teacher):
    """Which eyes of a made face are shut: its target lids closer than the closed-eye rule."""
    return [tr.gap_share(teacher, e) < CLOSED for e in tr.EYES]


def samples(ref, rows, dips, shut_weight, made=None):
    X, Y, w = [], [], []
    for path, _, _, teacher, chain, image in rows:
        d = dips.get(path)
        is_made = made is not None and path.startswith(made)
        target = shut_target(teacher) if d is not None and d < SHUT else teacher
        f = tr.frame(ref, chain)
        n = tr.to_frame(chain, f)
        X.append(np.concatenate([(n - ref).ravel(), image]))
        Y.append((tr.to_frame(target, f) - n).ravel()[OUT_COLS])
        shut = (d is not None and d < SHUT) or (is_made and any(made_shut(teacher)))
        w.append(shut_weight if shut else 1.0)
    return np.array(X), np.array(Y), np.array(w)


def original_of(path, made):
    """The original photo of a made face's path, or the path itself."""
    if made is not None and path.startswith(made) and path.endswith(".jpg"):
        return path[len(made):-len(".jpg")]
    return path


def made_counts(ref, model, rows, made, originals):
    """(shut eyes, fired on), (open eyes, fired on) over the base fits of made faces (their shut eyes) and
    of their originals (every eye open)."""
    s = [0, 0]
    o = [0, 0]
    for path, variant, _, teacher, chain, image in rows:
        if variant != "base":
            continue
        p = None
        if path.startswith(made):
            p = moved(ref, model, chain, image)
            for shut, v in zip(made_shut(teacher), fires(p)):
                if shut:
                    s[0] += 1
                    s[1] += int(v)
        elif path in originals:
            p = moved(ref, model, chain, image)
            for v in fires(p):
                o[0] += 1
                o[1] += int(v)
    return s, o


def labelled_counts(ref, model, rows, labels):
    """{label: [eyes, fired on]} over the base fits of the faces labelled by looking ("unlisted" for the
    others, open by the labels' file)."""
    out = {}
    for path, variant, _, _, chain, image in rows:
        if variant != "base":
            continue
        p = moved(ref, model, chain, image)
        c = out.setdefault(labels.get(path, "unlisted"), [0, 0])
        for v in fires(p):
            c[0] += 1
            c[1] += int(v)
    return out


def lids(ref, model, chain, image):
    shift, W, bias = model
    f = tr.frame(ref, chain)
    n = tr.to_frame(chain, f)
    x = np.concatenate([(n - ref).ravel(), image]) - shift
    moved = n.ravel().copy()
    moved[OUT_COLS] += W @ x + bias
    return tr.from_frame(moved.reshape(95, 2), f)


def moved(ref, model, chain, image):
    """The outline a model leaves: the chain's for None, a callable's own move (chain, image) -> points,
    else the lid round's."""
    if model is None:
        return chain
    if callable(model):
        return model(chain, image)
    return lids(ref, model, chain, image)


def fires(p):
    return [tr.gap_share(p, e) < CLOSED for e in tr.EYES]


def rule_counts(ref, model, rows, dips):
    """(shut eyes, fired on), (open eyes, fired on) over the base fits the dips tell."""
    s = [0, 0]
    o = [0, 0]
    for path, variant, _, _, chain, image in rows:
        d = dips.get(path)
        if variant != "base" or d is None or SHUT <= d < OPEN:
            continue
        p = moved(ref, model, chain, image)
        c = s if d < SHUT else o
        for v in fires(p):
            c[0] += 1
            c[1] += int(v)
    return s, o


def open_fired(ref, model, rows):
    n = k = 0
    for _, variant, _, _, chain, image in rows:
        if variant != "base":
            continue
        p = moved(ref, model, chain, image)
        for v in fires(p):
            n += 1
            k += int(v)
    return n, k


def eye_error(ref, model, rows):
    e = []
    for _, variant, iod, teacher, chain, image in rows:
        if variant != "base":
            continue
        p = moved(ref, model, chain, image)
        e.append((np.hypot(*(p - teacher).T) / iod)[FIRST:LAST + 1].mean())
    return float(np.mean(e))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--train", nargs="+", required=True)
    ap.add_argument("--blinks", required=True)
    ap.add_argument("--tune", nargs="+", required=True)
    ap.add_argument("--ridge", default="100,300,1000,3000")
    ap.add_argument("--shut-weight", default="1,3,10")
    ap.add_argument("--open-share", type=int, default=5)
    ap.add_argument("--leave-out", nargs="*", default=[])
    ap.add_argument("--made")
    ap.add_argument("--labels")
    a = ap.parse_args()
    ref, rows = None, []
    for path in a.train:
        r, got = tr.read(path)
        if ref is not None and not np.allclose(ref, r):
            sys.exit("%s was measured in another reference frame" % path)
        ref = r
        rows += [x for x in got if not any(w in x[0] for w in a.leave_out)]
    dips = blinks(rows, a.blinks)
    video = sorted({os.path.dirname(p) for p in dips})
    if not dips:
        sys.exit("no training face under %s" % a.blinks)
    # One open frame of the video in open_share; every shut and half-shut one.
    kept = []
    for x in rows:
        d = dips.get(x[0])
        if d is not None and d >= OPEN and int(os.path.basename(x[0])[:5]) % a.open_share != 0:
            continue
        kept.append(x)
    rows = kept
    made_paths = sorted({x[0] for x in rows if a.made and x[0].startswith(a.made)})
    originals = {original_of(p, a.made) for p in made_paths}
    if a.made:
        print("made faces under %s: %d (%d with both eyes shut), their originals among the rest: %d" %
              (a.made, len(made_paths),
               len({x[0] for x in rows if x[0] in made_paths and all(made_shut(x[3]))}),
               len({x[0] for x in rows if x[0] in originals})))
    shut = sum(1 for d in dips.values() if d < SHUT)
    print("training: %d fits of %d faces; blink video %s: %d frames, %d shut, %d half shut" %
          (len(rows), len({x[0] for x in rows}), ",".join(video), len(dips), shut,
           sum(1 for d in dips.values() if SHUT <= d < OPEN)))

    # Five blocks of the video by frame order, each held out in turn.
    order = sorted(dips)
    block = {p: 5 * i // len(order) for i, p in enumerate(order)}
    for p in made_paths:
        block[p] = zlib.crc32(original_of(p, a.made).encode()) % 5
    for p in originals:
        block[p] = zlib.crc32(p.encode()) % 5
    best = None
    for ridge in [float(v) for v in a.ridge.split(",")]:
        for weight in [float(v) for v in a.shut_weight.split(",")]:
            s_all, o_all = [0, 0], [0, 0]
            m_all = {}
            for k in range(5):
                fit_rows = [x for x in rows if block.get(x[0], -1) != k]
                held = [x for x in rows if block.get(x[0], -1) == k]
                X, Y, w = samples(ref, fit_rows, dips, weight, a.made)
                model = tr.fit(X, Y, w, ridge)
                s, o = rule_counts(ref, model, held, dips)
                s_all = [s_all[0] + s[0], s_all[1] + s[1]]
                o_all = [o_all[0] + o[0], o_all[1] + o[1]]
                if a.made:
                    s, o = made_counts(ref, model, held, a.made, originals)
                    m_all[k] = (s, o)
            line = ("ridge %-6g weight %-4g held-out blocks: fires on %d of %d shut eyes, %d of %d open" %
                    (ridge, weight, s_all[1], s_all[0], o_all[1], o_all[0]))
            if a.made:
                ms = [sum(m_all[k][0][j] for k in range(5)) for j in range(2)]
                mo = [sum(m_all[k][1][j] for k in range(5)) for j in range(2)]
                line += " (video %d of %d shut, %d of %d open; made %d of %d shut, originals %d of %d open)" % (
                    s_all[1], s_all[0], o_all[1], o_all[0], ms[1], ms[0], mo[1], mo[0])
                s_all = [s_all[0] + ms[0], s_all[1] + ms[1]]
                o_all = [o_all[0] + mo[0], o_all[1] + mo[1]]
                line = ("ridge %-6g weight %-4g held-out blocks: fires on %d of %d shut eyes, %d of %d open" %
                        (ridge, weight, s_all[1], s_all[0], o_all[1], o_all[0])) + line[line.index(" ("):]
            print(line, flush=True)
            if o_all[1] <= 0.005 * o_all[0] and (best is None or s_all[1] > best[0]):
                best = (s_all[1], ridge, weight)
    if best is None:
        sys.exit("no pair fires on at most 0.5 % of the held-out open eyes: nothing written")
    _, ridge, weight = best
    print("chosen: ridge %g, shut weight %g" % (ridge, weight))
    X, Y, w = samples(ref, rows, dips, weight, a.made)
    shift, W, bias = tr.fit(X, Y, w, ridge)
    model = (shift, W, bias)
    s, o = rule_counts(ref, None, rows, dips)
    s2, o2 = rule_counts(ref, model, rows, dips)
    print("training video (seen): shut eyes fired %d -> %d of %d, open %d -> %d of %d" %
          (s[1], s2[1], s[0], o[1], o2[1], o[0]))
    labels = runstats.read_labels(a.labels) if a.labels else {}
    for path in a.tune:
        r, tune = tr.read(path)
        if not np.allclose(ref, r):
            sys.exit("%s was measured in another reference frame" % path)
        n, k0 = open_fired(ref, None, tune)
        _, k1 = open_fired(ref, model, tune)
        print("tune %s: rule fires on %d -> %d of %d eyes; eye error %.4f -> %.4f" %
              (path, k0, k1, n, eye_error(ref, None, tune), eye_error(ref, model, tune)))
        if labels:
            before = labelled_counts(ref, None, tune, labels)
            after = labelled_counts(ref, model, tune, labels)
            for name in ("shut", "half", "open", "unlisted"):
                if name in before:
                    print("  labelled %-4s: rule fires on %d -> %d of %d eyes" %
                          (name, before[name][1], after[name][1], before[name][0]))

    full_w = np.zeros((tr.SHAPE, tr.INPUTS))
    full_b = np.zeros(tr.SHAPE)
    full_w[OUT_COLS] = W
    full_b[OUT_COLS] = bias
    with open(a.out, "wb") as f:
        f.write(tr.section(b"LLD1", ref, shift, full_w, full_b))
    print("wrote %s" % a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
