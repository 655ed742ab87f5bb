#!/usr/bin/python3
"""Contact sheet of outlines drawn on their faces, for checking point sets by eye.

    outlinesheet.py POINTS.tsv CACHE OUT.png [--faces N] [--split S] [--cell PX] [--cols C]
                    [--compare OTHER.tsv] [--photo PATH ...]

POINTS.tsv is an outline point set (tools/traindata/teacher/points.mjs writes one; the fit
evaluation writes its fitted points in the same layout); photos are read from CACHE. Faces are
picked spread evenly over the file's groups (every group before a second face of any). Each cell
is the face's box widened by half, scaled to PX pixels, the outline drawn feature by feature
(contour yellow, brows orange, eyes cyan, nose magenta, lips red) with the point numbers of the
feature ends; --compare draws a second point set of the same faces (matched by photo and box) in
white. Needs numpy and OpenCV (/usr/bin/python3 on Debian).
"""
import argparse
import os
import sys

import cv2
import numpy as np

RUNS = [(0, 18, False), (19, 28, True), (29, 38, True), (39, 50, True), (51, 62, True), (63, 74, False),
        (75, 86, True), (87, 94, True)]
COLOURS = {0: (0, 230, 255), 19: (0, 140, 255), 29: (0, 140, 255), 39: (255, 230, 0), 51: (255, 230, 0),
           63: (255, 0, 255), 75: (40, 40, 255), 87: (40, 40, 255)}
LABELLED = (0, 4, 9, 14, 18, 19, 24, 29, 34, 39, 45, 51, 57, 63, 66, 67, 68, 69, 70, 71, 74, 75, 78, 81, 84, 87, 91)


def read_points(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            c = line.split('\t')
            if len(c) < 7:
                sys.exit(f'{path}:{n}: expected at least 7 fields')
            pts = np.array(c[6].split(), float).reshape(-1, 2)
            if pts.shape != (95, 2):
                sys.exit(f'{path}:{n}: expected 95 points')
            rows.append({'path': c[0], 'split': c[1], 'group': c[3], 'box': [int(v) for v in c[4].split()],
                         'points': pts})
    return rows


def pick(rows, n, split):
    if split:
        rows = [r for r in rows if r['split'] == split]
    by_group = {}
    for r in rows:
        by_group.setdefault(r['group'], []).append(r)
    groups = sorted(by_group)
    out, k = [], 0
    while len(out) < n and any(by_group[g] for g in groups):
        for g in groups:
            lst = by_group[g]
            if lst and len(out) < n:
                # the k-th face of each group, taken from the middle of its list outward
                out.append(lst.pop(len(lst) // 2))
        k += 1
    return out


def draw(img, pts, scale, origin, colour=None, label=True):
    p = (pts - origin) * scale
    for first, last, closed in RUNS:
        c = colour or COLOURS[first]
        idx = list(range(first, last + 1)) + ([first] if closed else [])
        line = np.round(p[idx] * 16).astype(np.int32)
        cv2.polylines(img, [line], False, c, 1, cv2.LINE_AA, shift=4)
        for i in range(first, last + 1):
            cv2.circle(img, (int(round(p[i, 0] * 16)), int(round(p[i, 1] * 16))), 2 * 16, c, -1, cv2.LINE_AA, shift=4)
    if label:
        for i in LABELLED:
            cv2.putText(img, str(i), (int(p[i, 0]) + 3, int(p[i, 1]) - 3), cv2.FONT_HERSHEY_PLAIN, 0.7,
                        (255, 255, 255), 1, cv2.LINE_AA)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('points')
    ap.add_argument('cache')
    ap.add_argument('out')
    ap.add_argument('--faces', type=int, default=24)
    ap.add_argument('--split', default='')
    ap.add_argument('--cell', type=int, default=300)
    ap.add_argument('--cols', type=int, default=6)
    ap.add_argument('--compare', default='')
    ap.add_argument('--photo', action='append', default=[], help='only faces of these photos')
    a = ap.parse_args()
    rows = read_points(a.points)
    if a.photo:
        rows = [r for r in rows if r['path'] in a.photo]
    chosen = pick(rows, a.faces, a.split)
    other = {}
    if a.compare:
        for r in read_points(a.compare):
            other[(r['path'], tuple(r['box']))] = r['points']
    if not chosen:
        sys.exit('no faces to draw')
    cols = min(a.cols, len(chosen))
    rows_n = (len(chosen) + cols - 1) // cols
    sheet = np.full((rows_n * a.cell, cols * a.cell, 3), 40, np.uint8)
    for k, r in enumerate(chosen):
        img = cv2.imread(os.path.join(a.cache, r['path']), cv2.IMREAD_COLOR)
        if img is None:
            sys.exit(f'cannot read {r["path"]}')
        l, t, rt, b = r['box']
        side = max(rt - l, b - t) * 1.5
        cx, cy = (l + rt) / 2, (t + b) / 2 + 0.05 * (b - t)
        origin = np.array([cx - side / 2, cy - side / 2])
        scale = a.cell / side
        m = np.array([[scale, 0, -origin[0] * scale], [0, scale, -origin[1] * scale]])
        cell = cv2.warpAffine(img, m, (a.cell, a.cell), flags=cv2.INTER_AREA, borderValue=(40, 40, 40))
        key = (r['path'], tuple(r['box']))
        if key in other:
            draw(cell, other[key], scale, origin, colour=(255, 255, 255), label=False)
        draw(cell, r['points'], scale, origin)
        name = r['path'].split('/')[-1][:40]
        cv2.putText(cell, name, (3, a.cell - 5), cv2.FONT_HERSHEY_PLAIN, 0.8, (255, 255, 255), 1, cv2.LINE_AA)
        y, x = divmod(k, cols)
        sheet[y * a.cell:(y + 1) * a.cell, x * a.cell:(x + 1) * a.cell] = cell
    cv2.imwrite(a.out, sheet)
    print(f'{a.out}: {len(chosen)} faces')


if __name__ == '__main__':
    main()
