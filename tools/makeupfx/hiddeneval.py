#!/usr/bin/python3
"""Covered lips and brows on fitted outlines, against labels set by eye.

    tools/makeupfx/hiddeneval.py crops CACHE OUTDIR FITTED.tsv...
    tools/makeupfx/hiddeneval.py eval MAKEUPFX CACHE LABELS.tsv FITTED.tsv... [--sheet OUT.png]

FITTED.tsv are outlines as `outlineeval --fitted` writes them (photo paths under CACHE). Only faces
the check looks at (mouth corners 24 px apart or more) are kept; a face is named by its photo and
its number among that photo's fitted faces.

crops writes numbered sheets of the kept faces, nothing drawn on them, and OUTDIR/faces.tsv (the
face names in sheet order), for labelling each face's lips, brow A (the brow on the image's left)
and brow B as seen, part (partly covered) or covered. The labels file holds one line a face: its
name, then the three labels, tab-separated.

eval runs `makeupfx hidden` on every labelled face and counts, for each feature, marks (any of its
points found covered) on features labelled seen (false marks) and on part or covered ones (true
marks), and covered features missed; --sheet draws the marked faces with their points.
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

FEATURES = (("lips", 75, 94), ("browA", 19, 28), ("browB", 29, 38))


def faces(cache, paths):
    out = []
    for path in paths:
        count = {}
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                cols = line.rstrip("\n").split("\t")
                vals = cols[6].split()
                k = count.get(cols[0], 0)
                count[cols[0]] = k + 1
                if vals[0] == "-":
                    continue
                p = [(int(round(float(vals[2 * i]))), int(round(float(vals[2 * i + 1])))) for i in range(95)]
                if math.dist(p[75], p[81]) < 24:
                    continue
                out.append(("%s#%d" % (cols[0], k), os.path.join(cache, cols[0]), p))
    return out


def face_crop(photo, p, size=240):
    im = Image.open(photo).convert("RGB")
    xs, ys = [q[0] for q in p], [q[1] for q in p]
    w = max(xs) - min(xs)
    l, t = min(xs) - w // 4, min(ys) - w // 3
    r, b = max(xs) + w // 4, max(ys) + w // 6
    side = max(r - l, b - t)
    crop = im.crop((l, t, l + side, t + side)).resize((size, size), Image.LANCZOS)
    return crop, (l, t, side / size)


def sheets(tiles, out_prefix, cols=6):
    per = cols * 5
    for s in range(0, len(tiles), per):
        part = tiles[s:s + per]
        tw, th = part[0][1].size
        sheet = Image.new("RGB", (cols * tw, ((len(part) + cols - 1) // cols) * (th + 16)), (40, 40, 40))
        draw = ImageDraw.Draw(sheet)
        for i, (label, tile) in enumerate(part):
            x, y = (i % cols) * tw, (i // cols) * (th + 16)
            sheet.paste(tile, (x, y + 16))
            draw.text((x + 4, y + 2), label, fill=(255, 255, 0))
        sheet.save("%s-%d.png" % (out_prefix, s // per + 1))


def crops(cache, outdir, paths):
    os.makedirs(outdir, exist_ok=True)
    tiles = []
    with open(os.path.join(outdir, "faces.tsv"), "w", encoding="utf-8") as f:
        for n, (name, photo, p) in enumerate(faces(cache, paths)):
            f.write("%d\t%s\n" % (n, name))
            tiles.append((str(n), face_crop(photo, p)[0]))
    sheets(tiles, os.path.join(outdir, "faces"))


def hidden_points(makeupfx, photo, p, tmp):
    points = os.path.join(tmp, "points.txt")
    xs, ys = [q[0] for q in p], [q[1] for q in p]
    with open(points, "w", encoding="utf-8") as f:
        f.write("face %d %d %d %d\n" % (min(xs), min(ys), max(xs) + 1, max(ys) + 1))
        for i, (x, y) in enumerate(p):
            f.write("%d %d %d\n" % (i, x, y))
    out = subprocess.run([makeupfx, "apply", photo, points, "hidden", "000000", "100", os.path.join(tmp, "o.png")],
                         check=True, capture_output=True, text=True).stdout
    marked = set()
    for line in out.splitlines():
        if line.startswith("hidden:"):
            marked |= {int(v) for v in line.split()[1:]}
    return marked


def evaluate(makeupfx, cache, labels_path, paths, sheet):
    labels = {}
    with open(labels_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            labels[cols[0]] = dict(zip(("lips", "browA", "browB"), cols[1:4]))
    table = {}
    tiles = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, photo, p in faces(cache, paths):
            if name not in labels:
                continue
            marked = hidden_points(makeupfx, photo, p, tmp)
            hit = []
            for feat, lo, hi in FEATURES:
                truth = labels[name][feat]
                got = any(lo <= i <= hi for i in marked)
                table[(feat, truth, got)] = table.get((feat, truth, got), 0) + 1
                if got or truth != "seen":
                    hit.append("%s %s%s" % (feat, truth, " MARKED" if got else ""))
            if hit:
                print("%s\t%s\t%s" % (name, "; ".join(hit), " ".join(map(str, sorted(marked)))))
            if marked and sheet:
                crop, (l, t, s) = face_crop(photo, p, 320)
                draw = ImageDraw.Draw(crop)
                for i in list(range(19, 39)) + list(range(75, 95)):
                    x, y = (p[i][0] - l) / s, (p[i][1] - t) / s
                    draw.ellipse((x - 2, y - 2, x + 2, y + 2), fill=(255, 0, 0) if i in marked else (0, 255, 0))
                tiles.append((name[-40:], crop))
    print("feature\tlabel\tfaces\tmarked")
    for feat, _, _ in FEATURES:
        for truth in ("seen", "part", "covered"):
            n = table.get((feat, truth, False), 0) + table.get((feat, truth, True), 0)
            if n:
                print("%s\t%s\t%d\t%d" % (feat, truth, n, table.get((feat, truth, True), 0)))
    false = sum(v for (f, t, g), v in table.items() if g and t == "seen")
    true = sum(v for (f, t, g), v in table.items() if g and t != "seen")
    missed = sum(v for (f, t, g), v in table.items() if not g and t != "seen")
    print("false marks %d, true marks %d, missed %d" % (false, true, missed))
    if sheet and tiles:
        sheets(tiles, sheet, cols=4)


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "crops":
        crops(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) >= 6 and sys.argv[1] == "eval":
        args = sys.argv[2:]
        sheet = None
        if "--sheet" in args:
            k = args.index("--sheet")
            sheet = args[k + 1]
            del args[k:k + 2]
        evaluate(args[0], args[1], args[2], args[3:], sheet)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
