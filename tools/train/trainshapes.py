#!/usr/bin/python3
"""Trains the outline stages' shape models and the start shape's mean-shape rows from a labelled
outline point set, and writes them as the engine's built-in tables.

    trainshapes.py POINTS.tsv [--data-dir data/outline] [--source-dir engine/outline] [--folder-cap N] [--no-mirror]
                   [--report FILE]

POINTS.tsv: the outline teacher's point set (tools/traindata/teacher/points.mjs); only its `train`
rows are read. Each model is a point distribution model in the stage's level-0 frame (200 x 200
pixels, the frame the fit resamples the face into):

1. the training shapes (each face once, and mirrored with left and right swapped unless
   --no-mirror) are aligned to the mean as the engine aligns them (Lineth_ToModelFrame: the
   least-squares similarity from the mean to the shape, its inverse applied to the shape), the
   mean re-estimated and held in place by fitting it onto a fixed reference, ten rounds;
2. the modes are the leading eigenvectors of the aligned shapes' covariance (unit length, rows of
   x components then rows of y components), the eigenvalues their variances in frame pixels^2.

References (they fix where the face sits in the frame, placed as the generator of the
placeholders places its means, engine/outline/OutlineModelGen.cpp): for stages 1-4 and stage 5's
models 0 and 4 the trained mean-shape rows (below) of the model's points, centred at (100, 100)
and scaled so that their larger extent spans 150 (stage 1, stage 2's first) or 120 pixels; stage 5's models 1-3 are placed on
the trained model 0's mean (its items 0-11, and the lower-lip sets the fit builds from it).
Stage 5's model 2 (closed or slightly open mouth) and model 3 (open mouth) learn from the faces on
their side of the fit's rule (depth of the lower lip below the corners over the mouth width,
against 1/2.5), measured in the aligned frame.

--folder-cap N (default 30) keeps at most N faces of a photo folder (one video's frames sit in one
folder), spread evenly over it, so that a few people filmed hundreds of times do not make the
model.

Mean-shape rows: the mean of the upright frontal training faces (|yaw| < 20, |roll| < 15) as
fractions of their face box, mapped per axis by the least-squares scale and shift that carries its
six fixed rows (4, 9, 14, 31, 35, 47, which the start shape reads) onto their built-in values; the
fixed rows keep their values.

Writes <data-dir>/shapes.bin (the library's shapes file, read at start) and <source-dir>/MeanShape.cpp
(generated).
"""
import argparse
import os
import sys

import numpy as np

# Outline point -> its mirror image (left and right swapped).
MIRROR = (list(range(18, -1, -1))
          + [34, 33, 32, 31, 30, 29, 38, 37, 36, 35]  # brow on the left -> brow on the right
          + [24, 23, 22, 21, 20, 19, 28, 27, 26, 25]
          + [57, 56, 55, 54, 53, 52, 51, 62, 61, 60, 59, 58]  # eyes
          + [45, 44, 43, 42, 41, 40, 39, 50, 49, 48, 47, 46]
          + [74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63]  # nose
          + [81, 80, 79, 78, 77, 76, 75, 86, 85, 84, 83, 82]  # outer lip
          + [91, 90, 89, 88, 87, 94, 93, 92])  # inner lip

# Stage 5's model order of the lip points (item -> outline point).
LIP_ORDER = [75, 76, 77, 78, 79, 80, 81, 91, 90, 89, 88, 87, 94, 93, 92, 82, 83, 84, 85, 86]

FIXED_ROWS = (4, 9, 14, 31, 35, 47)
FIXED_X = (0.13779, 0.510659, 0.884626, 0.718945, 0.804373, 0.359917)
FIXED_Y = (0.755536, 1.038195, 0.756215, 0.167145, 0.21753, 0.32687)
ROUNDS = 10


def read_points(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            c = line.split('\t')
            if len(c) != 8:
                sys.exit(f'{path}:{n}: expected 8 fields')
            pts = np.array(c[6].split(), float).reshape(-1, 2)
            box = [float(v) for v in c[4].split()]
            pose = [float(v) for v in c[5].split()]
            if pts.shape != (95, 2) or len(box) != 4 or len(pose) != 3 or not np.isfinite(pts).all():
                sys.exit(f'{path}:{n}: malformed row')
            rows.append({'path': c[0], 'split': c[1], 'group': c[3], 'box': box, 'pose': pose, 'points': pts})
    return rows


def cap_folders(rows, cap):
    """At most `cap` rows of each photo folder, spread evenly over the folder's rows in file order."""
    if cap <= 0:
        return list(rows)
    by = {}
    for r in rows:
        by.setdefault(os.path.dirname(r['path']), []).append(r)
    out = []
    for g in sorted(by):
        lst = by[g]
        if len(lst) <= cap:
            out += lst
        else:
            out += [lst[int(k * len(lst) / cap)] for k in range(cap)]
    return out


def mirrored(points):
    """The outline of the mirror image: x negated and every point relabelled by MIRROR."""
    m = points[MIRROR].copy()
    m[:, 0] = -m[:, 0]
    return m


def fit_similarity(target, source):
    """Least-squares (a, b, tx, ty) with target ~ (a x - b y + tx, b x + a y + ty) of source."""
    x, y = source[:, 0], source[:, 1]
    xt, yt = target[:, 0], target[:, 1]
    W = len(x)
    X1, Y1, X2, Y2 = x.sum(), y.sum(), xt.sum(), yt.sum()
    Z = (x * x + y * y).sum()
    C1 = (x * xt + y * yt).sum()
    C2 = (x * yt - y * xt).sum()
    D = W * Z - (X1 * X1 + Y1 * Y1)
    if D == 0:
        return 0.0, 0.0, 0.0, 0.0
    return ((W * C1 - (Y1 * Y2 + X1 * X2)) / D, (Y1 * X2 - Y2 * X1 + W * C2) / D,
            (Z * X2 - C1 * X1 + C2 * Y1) / D, (Z * Y2 - C1 * Y1 - C2 * X1) / D)


def apply_similarity(T, pts):
    a, b, tx, ty = T
    return np.stack([a * pts[:, 0] - b * pts[:, 1] + tx, b * pts[:, 0] + a * pts[:, 1] + ty], 1)


def to_model_frame(current, mean):
    """The engine's mapping into the mean's frame: T fitted from the mean to the current points,
    then T^-1 of every current point."""
    a, b, tx, ty = fit_similarity(current, mean)
    s = a * a + b * b
    c = 1.0 / s if s != 0 else 1.0
    u, v = (current[:, 0] - tx) * c, (current[:, 1] - ty) * c
    return np.stack([a * u + b * v, a * v - b * u], 1)


def frame_reference(mean_x, mean_y, idx, span):
    """The built-in mean shape's points `idx` centred at (100, 100), larger extent `span`."""
    x, y = np.asarray(mean_x)[idx], np.asarray(mean_y)[idx]
    s = span / max(x.max() - x.min(), y.max() - y.min())
    return np.stack([100 + (x - (x.min() + x.max()) / 2) * s, 100 + (y - (y.min() + y.max()) / 2) * s], 1)


def train_model(shapes, reference, modes):
    """Aligned mean, eigenvalues and modes (2n x m, x rows then y rows) of a list of n x 2 shapes."""
    shapes = [np.asarray(s, float) for s in shapes]
    mean = reference.copy()
    for _ in range(ROUNDS):
        aligned = np.stack([to_model_frame(s, mean) for s in shapes])
        new = aligned.mean(0)
        new = apply_similarity(fit_similarity(reference, new), new)  # held in the reference's place
        done = np.abs(new - mean).max() < 1e-6
        mean = new
        if done:
            break
    aligned = np.stack([to_model_frame(s, mean) for s in shapes])
    n = mean.shape[0]
    d = np.concatenate([aligned[:, :, 0], aligned[:, :, 1]], 1) - np.concatenate([mean[:, 0], mean[:, 1]])
    cov = d.T @ d / len(shapes)
    val, vec = np.linalg.eigh(cov)
    order = np.argsort(val)[::-1][:modes]
    val, vec = np.maximum(val[order], 0.0), vec[:, order]
    for i in range(vec.shape[1]):  # a fixed sign: the largest component positive
        if vec[np.argmax(np.abs(vec[:, i])), i] < 0:
            vec[:, i] = -vec[:, i]
    assert vec.shape == (2 * n, modes)
    return mean, val, vec, aligned


def lower_lip_sets(A):
    """The fit's closed-mouth (12 points) and open-mouth (8 points) lower-lip sets of set A."""
    mix = lambda a, b: 0.7 * A[a] + 0.3 * A[b]
    closed = np.stack([A[11], mix(12, 18), mix(13, 17), mix(14, 16), A[7], A[6], A[15], A[16], A[17], A[18],
                       A[19], A[0]])
    opened = np.stack([mix(12, 18), mix(13, 17), mix(14, 16), A[15], A[16], A[17], A[18], A[19]])
    return closed, opened


def mouth_open(A):
    """The fit's rule: the lower lip's depth below the corners beyond the mouth width / 2.5."""
    depth = A[17, 1] - (A[6, 1] + A[0, 1]) * 0.5
    return depth > (A[6, 0] - A[0, 0]) / 2.5


def train_all(rows, mean_x, mean_y, mirror=True):
    """Every shape model: list of dicts {stage, model, mean, eigen, modes, faces}."""
    shapes = [r['points'] for r in rows]
    if mirror:
        shapes = shapes + [mirrored(s) for s in shapes]
    models = []

    def add(stage, model, pts, ref, m):
        mean, val, vec, aligned = train_model(pts, ref, m)
        models.append({'stage': stage, 'model': model, 'mean': mean, 'eigen': val, 'modes': vec, 'faces': len(pts),
                       'aligned': aligned})
        return models[-1]

    sub = lambda idx: [s[idx] for s in shapes]
    ref = lambda idx, span: frame_reference(mean_x, mean_y, idx, span)
    add(1, 0, shapes, ref(list(range(95)), 150), 30)
    add(2, 0, sub(list(range(39, 63))), ref(list(range(39, 63)), 150), 27)
    add(2, 1, sub(list(range(39, 51))), ref(list(range(39, 51)), 120), 16)
    add(2, 2, sub(list(range(51, 63))), ref(list(range(51, 63)), 120), 16)
    add(3, 0, sub(list(range(39, 51))), ref(list(range(39, 51)), 120), 15)
    add(4, 0, sub(list(range(51, 63))), ref(list(range(51, 63)), 120), 15)
    m0 = add(5, 0, sub(LIP_ORDER), ref(LIP_ORDER, 120), 20)
    add(5, 1, [s[:12] for s in sub(LIP_ORDER)], m0['mean'][:12], 12)
    closed_ref, open_ref = lower_lip_sets(m0['mean'])
    is_open = [mouth_open(a) for a in m0['aligned']]
    lips = sub(LIP_ORDER)
    closed = [lower_lip_sets(a)[0] for a, o in zip(lips, is_open) if not o]
    opened = [lower_lip_sets(a)[1] for a, o in zip(lips, is_open) if o]
    # Too few faces on one side of the rule: that model learns from all faces.
    if len(closed) < 40:
        closed = [lower_lip_sets(a)[0] for a in lips]
    if len(opened) < 40:
        opened = [lower_lip_sets(a)[1] for a in lips]
    add(5, 2, closed, closed_ref, 13)
    add(5, 3, opened, open_ref, 9)
    add(5, 4, sub(list(range(75, 95))), ref(list(range(75, 95)), 120), 17)
    return models, sum(is_open)


def train_mean_rows(rows):
    """Mean-shape tables: trained rows mapped onto the six fixed rows, the fixed rows kept."""
    frontal = [r for r in rows if abs(r['pose'][0]) < 20 and abs(r['pose'][1]) < 15]
    rel = []
    for r in frontal:
        l, t, rt, b = r['box']
        f = np.stack([(r['points'][:, 0] - l) / (rt - l), (r['points'][:, 1] - t) / (b - t)], 1)
        rel.append(f)
        m = f[MIRROR].copy()  # the mirror image in the same box
        m[:, 0] = 1 - m[:, 0]
        rel.append(m)
    m = np.mean(rel, 0)
    out, resid = [], []
    for axis, fixed in ((0, FIXED_X), (1, FIXED_Y)):
        v = m[:, axis]
        A = np.stack([v[list(FIXED_ROWS)], np.ones(len(FIXED_ROWS))], 1)
        (k, c), *_ = np.linalg.lstsq(A, np.array(fixed), rcond=None)
        col = k * v + c
        resid.append(np.abs(col[list(FIXED_ROWS)] - np.array(fixed)).max())
        col[list(FIXED_ROWS)] = fixed
        out.append(col)
    return out[0], out[1], len(frontal), resid


def float_literal(v):
    """A C++ float literal that reads back as the float32 nearest v."""
    t = f'{float(np.float32(v)):.9g}'
    return (t if ('.' in t or 'e' in t or 'n' in t) else t + '.0') + 'f'


def fmt_floats(vals, per_line=10, indent='    '):
    items = [float_literal(v) for v in vals]
    lines = [indent + ', '.join(items[i:i + per_line]) + ',' for i in range(0, len(items), per_line)]
    return '\n'.join(lines)


def write_shapes(path, models):
    """The shape models as the library's shapes file (engine/outline/TrainedTables.h): one record a model,
    {byte stage, byte model, byte 2n, byte m, n (x, y) float pairs, m eigenvalues, 2n rows of m floats},
    little-endian."""
    out = bytearray()
    for m in models:
        n, k = m['mean'].shape[0], m['modes'].shape[1]
        out += bytes([m['stage'], m['model'], 2 * n, k])
        for a in (m['mean'].reshape(-1), m['eigen'], m['modes'].reshape(-1)):
            out += np.asarray(a, dtype='<f4').tobytes()
    with open(path + '.tmp', 'wb') as f:
        f.write(bytes(out))
    os.replace(path + '.tmp', path)


def write_mean(path, mx, my, summary):
    text = [
        '// Built-in mean shape of the start shape (the mean position of every outline point as a fraction of the',
        '// face box), written by tools/train/trainshapes.py; do not edit. Rows 4, 9, 14, 31, 35 and 47 are the',
        '// values the start shape reads and keep their values; the other rows are the mean of the outline',
        '// teacher\'s upright frontal training faces, mapped onto those six rows by a least-squares scale and',
        '// shift per axis. ' + summary,
        '#include "engine/outline/StartShape.h"',
        '',
        f'const float Lineth_MeanShapeX[95] = {{\n{fmt_floats(mx, 9)}\n}};',
        '',
        f'const float Lineth_MeanShapeY[95] = {{\n{fmt_floats(my, 9)}\n}};',
    ]
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write('\n'.join(text) + '\n')
    os.replace(path + '.tmp', path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('points')
    ap.add_argument('--source-dir', default=os.path.join(os.path.dirname(__file__), '..', '..', 'engine', 'outline'))
    ap.add_argument('--data-dir', default=os.path.join(os.path.dirname(__file__), '..', '..', 'data', 'outline'))
    ap.add_argument('--folder-cap', type=int, default=30)
    ap.add_argument('--no-mirror', action='store_true')
    ap.add_argument('--report', default='')
    a = ap.parse_args()
    rows = [r for r in read_points(a.points) if r['split'] == 'train']
    if len(rows) < 50:
        sys.exit(f'{a.points}: only {len(rows)} training faces')
    used = cap_folders(rows, a.folder_cap)
    folders = len({os.path.dirname(r['path']) for r in used})
    # The trained mean-shape rows also place every model's reference in its frame.
    mx, my, n_frontal, resid = train_mean_rows(used)
    models, n_open = train_all(used, mx, my, not a.no_mirror)
    summary = (f'{len(used)} training faces of {folders} photo folders (at most {a.folder_cap} a folder), '
               f'{"mirrored too" if not a.no_mirror else "not mirrored"}.')
    write_shapes(os.path.join(a.data_dir, 'shapes.bin'), models)
    write_mean(os.path.join(a.source_dir, 'MeanShape.cpp'), mx, my,
               f'{n_frontal} frontal faces; the six rows are met within {max(resid):.3f} of the box before they are set.')
    lines = [f'trainshapes: {summary}', f'trainshapes: {n_open} of {2 * len(used) if not a.no_mirror else len(used)} '
             f'lip shapes count as open mouths']
    for m in models:
        share = m['eigen'].sum() / max(1e-12, float(np.var(m['aligned'].reshape(len(m['aligned']), -1), 0).sum()))
        lines.append(f'  stage {m["stage"]} model {m["model"]}: {m["mean"].shape[0]} points, {m["modes"].shape[1]} '
                     f'modes, {m["faces"]} shapes, {100 * share:.1f}% of the variance, sd of mode 0 '
                     f'{np.sqrt(m["eigen"][0]):.2f} px')
    lines.append(f'trainshapes: mean-shape rows from {n_frontal} frontal faces (six fixed rows met within '
                 f'{max(resid):.3f} of the box)')
    print('\n'.join(lines))
    if a.report:
        with open(a.report, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
