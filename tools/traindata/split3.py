#!/usr/bin/env python3
"""Three-way split of the detector photos: train, tune and test.

    tools/traindata/split3.py [--cache DIR]     # writes <cache>/manifest-split3.tsv

The collection's `heldout` rows chose every strictness of the trained area (tools/train/
tune-record.tsv), so a figure measured on them is a tuning figure, not a test. This script writes
a manifest of its own beside the shared ones (which it never rewrites), with the manifest's
columns and three splits:

- `train`: the `train` rows of `manifest-labelled.tsv` (else `manifest.tsv`), as they are;
- `tune`: every `heldout` row, as it is (boxes, kind, source). These photos were never used for
  training; they keep choosing strictness, seeds and recipes;
- `test`: photos neither training nor tuning has read (TEST_PHOTOS below), boxes checked by eye.
  They are reported and never used to choose anything; tools/detecteval counts every run on them.

No photo moves between the training side and the held-out side: a train row stays train, a
heldout row becomes tune, and a test photo must be new. A test photo is refused when its path is
a row of the manifest, or when its difference hash is within collect.SAME_PHOTO_BITS of any
training or tuning photo (the same photo at another size); without ImageMagick nothing can be
checked and no test row is written. An earlier manifest-split3.tsv is kept to: if a path would
change split against it, nothing is written.
"""
import argparse
import os
import shutil
import sys

import collect
import more_debian
import more_negatives

OUT_NAME = "manifest-split3.tsv"
SPLITS = ("train", "tune", "test")
GCOMPRIS = "gcompris-qt-data"

# Test photos from GCompris (gcompris-qt-data 3.1-2, read out of its Qt resource files like the
# training negatives of more_negatives.py, which never read these two activities): the world-music
# activity's photos (per-file CC BY-SA / CC BY terms, see the package's copyright) and the
# left-right activity's hands (GPL-3+, package). Boxes in the photos' own pixels (1024 a side),
# left top right bottom with right and bottom exclusive, drawn by eye on enlarged crops the way
# the collection's held-out boxes are drawn (brows to chin, cheek to cheek; nose tip to ear in
# profile). Every visible face is boxed; not boxed: in mexico a blurred face in the far background
# and a head seen from behind.
#   (rcc, member, name, kind, boxes)
MUSIC = "gcompris/src/activities/explore_world_music/resource/music/"
HANDS = "gcompris/src/activities/leftright/resource/"
TEST_PHOTOS = [
    ("explore_world_music", MUSIC + "australia.webp", "music_australia", "faces",
     # a man bowed over a didgeridoo, the mouth behind it
     [(285, 145, 390, 250)]),
    ("explore_world_music", MUSIC + "ireland.webp", "music_ireland", "faces",
     # four musicians on a dark stage, faces 36 to 38 pixels, two bowed or turned
     [(96, 127, 132, 163), (406, 136, 444, 174), (665, 134, 702, 171), (905, 138, 942, 175)]),
    ("explore_world_music", MUSIC + "mexico.webp", "music_mexico", "faces",
     # mariachis: two frontal faces, three large turned and profile faces laughing or playing
     [(120, 125, 186, 191), (363, 142, 426, 206), (645, 288, 720, 368), (722, 300, 830, 410),
      (835, 285, 990, 440)]),
    ("explore_world_music", MUSIC + "africa.webp", "music_africa", "negative", []),
    ("explore_world_music", MUSIC + "america.webp", "music_america", "negative", []),
    ("explore_world_music", MUSIC + "middleeast.webp", "music_middleeast", "negative", []),
] + [("leftright", HANDS + "%s.webp" % n, "hands_" + n, "negative", [])
     for n in ("main_droite_dessus_0", "main_droite_paume_0", "main_gauche_dessus_0", "main_gauche_paume_0",
               "poing_droit_dessus_0", "poing_droit_paume_0", "poing_gauche_dessus_0", "poing_gauche_paume_0")]
# Looked at and left out of the test split: the activity's italy.webp (a stage group, most faces
# behind golden masks: whether a masked face must be found is not settled, and the manifest has
# no ignore regions), japan.webp and orchestra.webp (faces under 15 pixels, below every
# detector's smallest face and too small to box).


class SplitChange(Exception):
    pass


def test_rel(name):
    return "test/%s/%s.jpg" % (GCOMPRIS, name)


def extract_test_photos(cache):
    """Writes the test photos into <cache>/test/ (JPEG, transparency on mid grey) unless they are
    there; [(rel, source, kind, boxes)] of those in the cache afterwards."""
    missing = [p for p in TEST_PHOTOS if not os.path.exists(os.path.join(cache, test_rel(p[2])))]
    contents = {}
    if missing:
        rccs = sorted({p[0] for p in missing})
        paths = {r: "%s/%s.rcc" % (more_negatives.GCOMPRIS_RCC, r) for r in rccs}
        archives = more_debian.package_files(cache, GCOMPRIS, sorted(paths.values()))
        for r in rccs:
            data = archives.get(paths[r])
            if data is None:
                collect.log("%s has no %s; its test photos are skipped" % (GCOMPRIS, paths[r]))
                continue
            contents[r] = more_negatives.rcc_files(data)
    out = []
    for rcc, member, name, kind, boxes in TEST_PHOTOS:
        rel = test_rel(name)
        dst = os.path.join(cache, rel)
        if not os.path.exists(dst):
            data = contents.get(rcc, {}).get(member)
            if data is None or not collect.convert_to_jpeg(None, dst, 4096, data=data, fmt="webp"):
                collect.log("%s: %s.rcc has no %s; skipped" % (rel, rcc, member))
                continue
        out.append((rel, GCOMPRIS, kind, [tuple(b) for b in boxes]))
    return out


def parse_boxes(text):
    v = [int(x) for x in text.split()]
    return [tuple(v[i:i + 4]) for i in range(0, len(v) - 3, 4)]


def three_way(rows, tests, hashes):
    """The three-way rows: rows are the collection's (path, split, kind, source, boxes text), tests
    [(rel, source, kind, boxes)], hashes {rel: difference hash or None} of every train, heldout and
    test photo. Returns (rows of (path, split, kind, source, boxes text), [(rel, reason)] of the
    test photos refused)."""
    out, refused = [], []
    known = {r[0] for r in rows}
    for path, split, kind, source, boxes in rows:
        if split not in ("train", "heldout"):
            raise ValueError("%s: split %r is neither train nor heldout" % (path, split))
        out.append((path, "train" if split == "train" else "tune", kind, source, boxes))
    for rel, source, kind, boxes in tests:
        if rel in known:
            refused.append((rel, "a row of the manifest already"))
            continue
        h = hashes.get(rel)
        if h is None:
            refused.append((rel, "cannot be read"))
            continue
        seen = [r[0] for r in rows if collect.same_photo(h, hashes.get(r[0]))]
        if seen:
            refused.append((rel, "the same photo as %s" % seen[0]))
            continue
        known.add(rel)
        out.append((rel, "test", kind, source, " ".join("%d %d %d %d" % b for b in boxes)))
    return out, refused


def split_changes(previous, rows):
    """Paths whose split in the earlier three-way manifest (rows of collect.read_manifest) differs."""
    before = {r[0]: r[1] for r in previous}
    return [r[0] for r in rows if r[0] in before and before[r[0]] != r[1]]


def write(cache, rows):
    out = os.path.join(cache, OUT_NAME)
    moved = split_changes(collect.read_manifest(out), rows)
    if moved:
        raise SplitChange("%s: %d photos would change split, e.g. %s; nothing written" % (out, len(moved), moved[0]))
    text = collect.Manifest.HEADER + "# three-way split: train, tune (the collection's held-out rows), test\n"
    text += "".join("%s\t%s\t%s\t%s\t%s\n" % r for r in rows)
    collect.write_atomic(out, text.encode("utf-8"))
    return out


def default_cache():
    if os.environ.get("LUMETRIX_TRAIN_CACHE"):
        return os.environ["LUMETRIX_TRAIN_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "lumetrix-train")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cache", default=default_cache())
    args = ap.parse_args(argv)
    cache = args.cache
    src = os.path.join(cache, "manifest-labelled.tsv")
    if not os.path.exists(src):
        src = os.path.join(cache, "manifest.tsv")
    rows = collect.read_manifest(src)
    if not rows:
        collect.log("%s holds no rows" % src)
        return 1
    tests = extract_test_photos(cache)
    if tests and shutil.which("convert") is None:
        collect.log("ImageMagick's convert missing: test photos cannot be checked against the others; none written")
        tests = []
    rels = [r[0] for r in rows] + [t[0] for t in tests]
    hashes = collect.cached_hashes(cache, [r for r in rels if os.path.exists(os.path.join(cache, r))])
    out, refused = three_way(rows, tests, hashes)
    for rel, why in refused:
        collect.log("%s: %s; not a test photo" % (rel, why))
    try:
        path = write(cache, out)
    except SplitChange as e:
        collect.log(str(e))
        return 1
    counts = {}
    for r in out:
        key = (r[1], "faces" if r[2] == "faces" else r[2])
        n = len(parse_boxes(r[4])) if r[2] == "faces" else 0
        c = counts.setdefault(key, [0, 0])
        c[0] += 1
        c[1] += n
    for (split, kind), (photos, faces) in sorted(counts.items()):
        collect.log("%s %s: %d photos%s" % (split, kind, photos, ", %d faces" % faces if kind == "faces" else ""))
    collect.log("wrote %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
