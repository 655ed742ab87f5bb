#!/usr/bin/env python3
"""Lists the training face photos whose backgrounds can serve as negatives, each with every face
box any source gives it (the collection's own boxes, both teachers' labels and every box the
second teacher's detector reported, whatever its score, and the first teacher's doubtful boxes of
manifest-mask.tsv, from labelfaces --mask), so that the trainer can keep its
negative windows clear of them.

    backgrounds.py CACHE > backgrounds.tsv

Output lines: absolute path, a tab, then "x y w h" per box (the trainer's manifest form). Only
photos of the training split with at least one box are listed.
"""
import json
import os
import sys


def ltrb_boxes(field):
    v = [int(t) for t in field.split()]
    return [tuple(v[i:i + 4]) for i in range(0, len(v) - 3, 4)]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    cache = argv[1]
    split, boxes = {}, {}

    def add(path, b):
        l, t, r, bt = b
        if r > l and bt > t:
            boxes.setdefault(path, set()).add((l, t, r, bt))

    with open(os.path.join(cache, "manifest.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            split[cols[0]] = (cols[1], cols[2])
            if len(cols) > 4 and cols[2] == "faces":
                for b in ltrb_boxes(cols[4]):
                    add(cols[0], b)
    for name in ("manifest-labelled.tsv", "manifest-teacher2.tsv", "manifest-mask.tsv"):
        p = os.path.join(cache, name)
        if not os.path.exists(p):
            continue
        with open(p, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                cols = line.rstrip("\n").split("\t")
                if len(cols) > 4 and (cols[2] in ("faces", "teacher") or name == "manifest-mask.tsv"):
                    for b in ltrb_boxes(cols[4]):
                        add(cols[0], b)
    raw = os.path.join(cache, "teacher2-raw.jsonl")
    if os.path.exists(raw):
        with open(raw, encoding="utf-8") as f:
            for line in f:
                if not line.strip():
                    continue
                r = json.loads(line)
                for face in r.get("faces", []):
                    add(r["path"], tuple(int(round(v)) for v in face["box"]))
    for path in sorted(boxes):
        if split.get(path, ("", ""))[0] != "train" or split[path][1] not in ("faces", "unlabelled"):
            continue
        full = path if os.path.isabs(path) else os.path.join(cache, path)
        sys.stdout.write("%s\t%s\n" % (full, " ".join("%d %d %d %d" % (l, t, r - l, b - t)
                                                      for l, t, r, b in sorted(boxes[path]))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
