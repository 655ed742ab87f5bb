#!/usr/bin/env python3
"""Searches the training and tuning photos for crops of the test split's faces.

    tools/traindata/testcrops.py [--cache DIR] [--manifest NAME] [--under FOLDER ...]

split3.py refuses a test photo that is the same photo as a training or tuning one (difference
hash), which does not catch a crop: a test face pasted into a collage, a screenshot or a poster
that training reads. This runs heldout.py's two searches the other way round: every boxed face of
the `test` rows is searched for (normalised correlation and SIFT keypoints, the settings of
heldout.py) in every `train` and `tune` photo that may show one: kinds faces, teacher and
unlabelled, less the frames of clips (folders named `frames`), which show the clip's own people.
Crops and photos without faces are not searched. `--under` limits the search to the photos under
some folders of the cache (the collages, screenshots, posters and portraits; a large album photo
takes minutes). It prints every hit and exits with 1 when there is one, 2 when the search cannot
run (numpy and OpenCV for python missing).
"""
import argparse
import os
import sys

import collect
import heldout
import split3

SEARCHED_KINDS = ("faces", "teacher", "unlabelled")


def search_jobs(rows):
    """(photos, faces) to search from three-way rows (path, split, kind, source, boxes text):
    the rel paths of the train and tune photos that may hold a test face, and [(rel, box)] of
    every boxed test face."""
    photos = [r[0] for r in rows if r[1] in ("train", "tune") and r[2] in SEARCHED_KINDS
              and "/frames/" not in "/" + r[0]]
    faces = [(r[0], b) for r in rows if r[1] == "test" for b in split3.parse_boxes(r[4])]
    return photos, faces


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cache", default=split3.default_cache())
    ap.add_argument("--manifest", default=split3.OUT_NAME, help="three-way manifest in the cache")
    ap.add_argument("--under", action="append", default=[], metavar="FOLDER",
                    help="search only the photos under this folder of the cache (repeatable)")
    args = ap.parse_args(argv)
    rows = collect.read_manifest(os.path.join(args.cache, args.manifest))
    photos, faces = search_jobs(rows)
    if args.under:
        photos = [p for p in photos if any(p.startswith(u.rstrip("/") + "/") for u in args.under)]
    photos = [p for p in photos if os.path.exists(os.path.join(args.cache, p))]
    collect.log("searching %d photos for %d test faces" % (len(photos), len(faces)))
    found = heldout.search([os.path.join(args.cache, p) for p in photos],
                           [(os.path.join(args.cache, rel), tuple(b)) for rel, b in faces])
    if found is None:
        return 2
    hits = 0
    for p in photos:
        result = found[os.path.join(args.cache, p)]
        if result is None:
            collect.log("%s: cannot be read" % p)
            continue
        for what, hit in zip(("correlation %.3f", "%d keypoints"), result):
            if hit:
                hits += 1
                rel, box = faces[hit[0]]
                print("%s holds the test face %s %s (%s)" % (p, rel, box, what % hit[1]))
    collect.log("%d hits" % hits)
    return 1 if hits else 0


if __name__ == "__main__":
    sys.exit(main())
