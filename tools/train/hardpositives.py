#!/usr/bin/python3
"""The training faces a view block turns away, as a manifest the trainer can read once more.

    build/bin/blockscan --split train --view K --cuts S MANIFEST > scan.txt
    tools/train/hardpositives.py scan.txt [--drop PATH:L,T,R,B]... > hard-positives.tsv
    traincascade ... --positives hard-positives.tsv --positives hard-positives.tsv ...

A face is hard when no window over it passes every stage of the block or one of the trainer's
unjittered cuts of it (`--cuts`) stops short. Its photo is written as a `faces` row of the training
split with only the hard faces' boxes (left top right bottom, right and bottom exclusive, as the
collection's manifests keep them), so each `--positives` of the file cuts those faces once more,
with fresh jitter: given N more times, they weigh N + 1 times in every stage. `--drop` leaves out a
box looked at and found not to be a face (a teacher's mistake), named by its photo's path as
blockscan prints it and its box. The boxes are read back from the scanned manifest, in its order.
"""
import argparse
import os
import sys


def read_boxes(manifest, split):
    """Photo path (as blockscan joins it) -> boxes, for the rows blockscan scans."""
    folder = os.path.dirname(manifest) or "."
    boxes = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 5 or cols[1] != split or cols[2] not in ("faces", "teacher"):
                continue
            path = cols[0] if cols[0].startswith("/") else folder + "/" + cols[0]
            v = [int(x) for x in cols[4].split()]
            boxes[path] = [tuple(v[i:i + 4]) for i in range(0, len(v) - 3, 4)]
    return boxes


def hard_faces(scan_lines):
    """(path, index of the face in its row, deepest stage, shallowest cut) of each hard face."""
    out = []
    for line in scan_lines:
        cols = line.rstrip("\n").split("\t")
        if len(cols) != 2 or " cuts: " not in cols[1] or ": " not in cols[1]:
            continue
        best, cuts = cols[1].split(" cuts: ")
        stages = best.split(": ", 1)[1].split()
        for i, (b, c) in enumerate(zip(stages, cuts.split())):
            cut = min(int(x) for x in c.split("/"))
            out.append((cols[0], i, int(b), cut))
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("scan", help="blockscan's output for one view, with --cuts")
    ap.add_argument("manifest", help="the manifest blockscan scanned")
    ap.add_argument("--split", default="train")
    ap.add_argument("--stages", type=int, required=True, help="the block's stage count (blockscan's full pass)")
    ap.add_argument("--drop", action="append", default=[], metavar="PATH:L,T,R,B")
    a = ap.parse_args(argv)
    drops = set()
    for d in a.drop:
        path, box = d.rsplit(":", 1)
        drops.add((path, tuple(int(x) for x in box.split(","))))
    boxes = read_boxes(a.manifest, a.split)
    with open(a.scan, encoding="utf-8") as f:
        faces = hard_faces(f)
    rows = {}
    dropped = 0
    for path, i, best, cut in faces:
        if best >= a.stages and cut >= a.stages:
            continue
        if path not in boxes or i >= len(boxes[path]):
            sys.exit(f"{path}: face {i + 1} is not in {a.manifest}")
        box = boxes[path][i]
        if (path, box) in drops:
            dropped += 1
            continue
        rows.setdefault(path, []).append(box)
    if dropped != len(drops):
        sys.exit(f"{len(drops) - dropped} of the --drop boxes are not hard faces of the scan")
    print(f"# training faces the view block turns away ({sum(len(b) for b in rows.values())} faces, "
          f"{len(rows)} photos; {dropped} left out by eye)")
    for path in sorted(rows):
        print(f"{path}\t{a.split}\tfaces\thard\t" + " ".join(" ".join(str(v) for v in b) for b in rows[path]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
