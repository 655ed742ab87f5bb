#!/usr/bin/env python3
"""The fit check's measures on one split of the training cache's manifest.

Runs `retouch --style evening --log` on every photo of the split (paths under the cache; crops and
unlabelled photos, which hold faces without true boxes, are left out), reads the engine's "fit
checked" and "dropped" lines (every outlined face prints one, with its measures), and matches each
face's box to the photo's true boxes (IoU at least 0.3). Prints one row a face (photo, kind, box,
true or false, shape, skin, eyes, lips, dropped or kept, the learnt skin colour, the detector's
score, the tint spread, the outline stages' scores, their per-point scores, "pooled" where the
detector's pooling of windows that nearly pass made the face) and the counts: outlined faces that reach the
makeup with the check on, and with it off (every outlined face), true and false.

    tools/retouch/fitcheck-eval.py build/bin/retouch ~/.cache/lumetrix-train/manifest-split3.tsv tune
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))  # for boxes.split_rows
from boxes import iou, split_rows  # noqa: E402

LINE = re.compile(r"Face\((\d+)\) at \((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\) (fit checked|dropped)[^\n]*?shape ([\d.]+), skin (-?[\d.]+), eyes (-?[\d.]+), lips (-?[\d.]+)(?:, colour (-?[\d.]+))?(?:, tint (-?[\d.]+))?(?:, score (-?\d+)(, pooled)?)?(?:, stages (-?\d+) (-?\d+) (-?\d+) (-?\d+))?")

POINTS = re.compile(r"Face\((\d+)\) stage (\d) point scores:([-\d ]*)")


def run(program, root, row, out):
    path = os.path.join(root, row[0])
    r = subprocess.run([program, path, out, "--style", "evening", "--log", "--quiet"],
                       capture_output=True, text=True, errors="replace")
    faces = []
    # The per-point lines of a face come before its check's line.
    points = {}
    for m in POINTS.finditer(r.stderr):
        points.setdefault(m.group(1), {})[m.group(2)] = m.group(3).split()
    for m in LINE.finditer(r.stderr):
        box = tuple(int(m.group(i)) for i in range(2, 6))
        colour = float(m.group(11)) if m.group(11) else 0.0
        tint = float(m.group(12)) if m.group(12) else -1.0
        score = int(m.group(13)) if m.group(13) else -1
        pooled = m.group(14) is not None
        stages = " ".join(m.group(i) for i in range(15, 19)) if m.group(15) else "-"
        per = points.pop(m.group(1), {})
        # Stage 1 searches every point, stages 2 to 4 the eyes' (39 to 62, 39 to 50, 51 to 62).
        spans = (("1", 0, 95), ("2", 39, 63), ("3", 39, 51), ("4", 51, 63))
        pointText = " ".join(" ".join(per[s][a:b]) for s, a, b in spans) if len(per) == 4 else "-"
        faces.append((box, m.group(6) == "dropped", float(m.group(7)), float(m.group(8)), float(m.group(9)),
                      float(m.group(10)), colour, score, tint, stages, pointText, pooled))
    return faces


def main():
    program, manifest, split = sys.argv[1:4]
    root = os.path.dirname(manifest)
    rows = split_rows(manifest, split)
    tmp = tempfile.mkdtemp()
    counts = {"true": [0, 0], "false": [0, 0]}  # [reach the makeup with the check off, on]
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("JOBS", "4"))) as pool:
        jobs = [pool.submit(run, program, root, row, os.path.join(tmp, "%d.jpg" % i)) for i, row in enumerate(rows)]
        for row, job in zip(rows, jobs):
            for box, dropped, shape, skin, eyes, lips, colour, score, tint, stages, pointText, pooled in job.result():
                true = any(iou(box, t) >= 0.3 for t in row[2])
                kind = "true" if true else "false"
                counts[kind][0] += 1
                counts[kind][1] += not dropped
                print("%s\t%s\t%s\t%s\t%.3f\t%.2f\t%.2f\t%.1f\t%s\t%.2f\t%d\t%.1f\t%s\t%s\t%s" %
                      (row[0], row[1], " ".join(map(str, box)), kind, shape, skin, eyes, lips,
                       "dropped" if dropped else "kept", colour, score, tint, stages, pointText,
                       "pooled" if pooled else "-"))
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)
    print("# photos %d; outlined faces reaching the makeup, check off / on: true %d / %d, false %d / %d" %
          (len(rows), counts["true"][0], counts["true"][1], counts["false"][0], counts["false"][1]))


main()
