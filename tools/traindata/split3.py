#!/usr/bin/env python3
"""Three-way split of the detector photos: train, tune and test.

    tools/traindata/split3.py [--cache DIR] [--out NAME]   # writes <cache>/manifest-split3.tsv (or NAME)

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
# The monuments activity's photos (explore_monuments, never read for training: more_negatives.py
# leaves the tourist sites out), photos without a face: castles, temples, ruins, towers, canyons,
# at 1024 a side at most. Visitors a few pixels tall stand in some (below every detector's smallest
# face). Left out: the photos whose subject is a carved or cast face (Mount Rushmore, the Statue of
# Liberty, Christ the Redeemer, the Lincoln Memorial's statue, the Cabrillo statue): whether a
# detector should find those is not settled.
MONUMENTS = "gcompris/src/activities/explore_monuments/resource/"
TEST_PHOTOS += [("explore_monuments", MONUMENTS + m + ".webp", "monument_" + m.split("/")[1], "negative", [])
                for m in (
    "egypt/bentPyramid egypt/greatPyramidOfGiza egypt/meidumPyramid egypt/redPyramid "
    "france/arlesAmphitheater france/chateaudeChambord france/chateaudeChenonceau france/citedeCarcassonne "
    "france/eiffelTower france/montStMichel france/palaisdesPapes france/pontduGard france/reimsCathedral "
    "france/rocamadour germany/aulaPalatina germany/berlinCathedral germany/brandenburgGate "
    "germany/neuschwansteinCastle germany/schwerinPalace germany/trierImperialBaths germany/wormsCathedral "
    "india/ajantaCave india/charminar india/gatewayofIndia india/goldenTemple india/greatStupa "
    "india/hawaMahal india/konarkSunTemple india/mysorePalace india/qutubMinar india/rangGhar "
    "india/victoriaMemorial usa/canyondeChelly usa/castillodeSanMarcos usa/castleClinton usa/fortSumter "
    "usa/georgeWashingtonBirthplace usa/navajo wonders/chichenItza wonders/colosseum "
    "wonders/greatWallofChina wonders/machuPicchu wonders/petra wonders/tajMahal").split()]
# Looked at and left out of the test split: the activity's italy.webp (a stage group, most faces
# behind golden masks: whether a masked face must be found is not settled, and the manifest has
# no ignore regions), japan.webp and orchestra.webp (faces under 15 pixels, below every
# detector's smallest face and too small to box).

# Test photos from Scratch (scratch 1.4.0.6~dfsg1-6.1, Media/ under CC BY-SA 3.0, see the package's
# copyright; no other file of the package is read): the costume library's photos of people, cut
# out of their background and kept at their own size (about 200 pixels tall), transparency on mid
# grey. About 21 people dancing, jumping, sitting and crouching, most poses of each person a photo
# of its own: faces 14 to 35 pixels wide, many turned, rolled, bowed or tipped back (laughing,
# yawning), behind hands, under caps. Boxes in the costumes' own pixels, brows to chin and cheek to
# cheek (nose tip to ear in profile), left top right bottom, right and bottom exclusive: OpenCV's
# Haar frontal cascade run on the costumes enlarged four times proposed boxes for 25 of them, and
# every box was looked at on the costume drawn three times enlarged with a 10-pixel scale, the
# missing ones drawn by eye and the Haar boxes on clothing dropped. Left out: the drawn costumes,
# the three breakdancers (upside down, the face hidden) and the American footballer (a helmet).
SCRATCH = "scratch"
SCRATCH_PEOPLE = "usr/share/scratch/Media/Costumes/People/"
#   (costume, boxes)
SCRATCH_PHOTOS = [
    ("amon1", [(95, 10, 114, 29)]),              # three-quarter, reaching out
    ("anjuli-1", [(40, 8, 64, 32)]),             # hands on the cheeks
    ("anjuli-2", [(3, 12, 22, 31)]),             # tipped back and rolled, laughing
    ("anjuli-3", [(37, 9, 60, 32)]),
    ("anjuli-4", [(12, 9, 33, 32)]),             # three-quarter
    ("anjuli-5", [(13, 9, 34, 32)]),
    ("anna-1", [(55, 7, 78, 30)]),
    ("anna-2", [(71, 7, 95, 30)]),
    ("anna-3", [(51, 37, 75, 61)]),
    ("calvrett", [(38, 11, 58, 31)]),            # profile, sunglasses, cap
    ("calvrett-jumping", [(82, 8, 101, 27)]),
    ("calvrett-thinking", [(28, 5, 50, 28)]),    # chin on the hand
    ("cassy-chillin", [(14, 15, 33, 35)]),       # three-quarter
    ("cassy-dancing-1", [(36, 14, 54, 32)]),
    ("cassy-dancing-2", [(45, 15, 63, 33)]),
    ("cassy-dancing-3", [(70, 15, 91, 36)]),
    ("cassy-dancing-4", [(30, 20, 49, 39)]),
    ("cassy-jumping-1", [(59, 10, 80, 30)]),
    ("cassy-jumping-2", [(69, 7, 88, 27)]),
    ("cassy-phone-1", [(16, 16, 37, 37)]),       # turned, a phone at the ear
    ("cassy-sitting-1", [(48, 11, 67, 31)]),     # tilted
    ("cassy-standing-1", [(50, 17, 69, 37)]),    # rolled
    ("chamak1", [(34, 12, 52, 32)]),             # three-quarter, rolled
    ("chamak2", [(20, 44, 43, 67)]),
    ("dan1", [(46, 15, 65, 36)]),                # profile, bowed
    ("dan2", [(40, 17, 59, 38)]),
    ("dan3", [(60, 12, 77, 30)]),
    ("dan4", [(37, 10, 58, 33)]),                # tipped back, a hand at the nose
    ("dan5", [(15, 12, 37, 34)]),                # tipped back, profile
    ("dan6", [(22, 27, 47, 52)]),                # rolled about 45 degrees
    ("ed", [(22, 7, 42, 28)]),                   # profile
    ("jay", [(64, 13, 86, 35)]),
    ("jodi1", [(53, 6, 67, 21)]),
    ("jodi2", [(69, 6, 85, 22)]),
    ("lee-fan", [(67, 26, 88, 47)]),
    ("mako-laughing", [(14, 2, 36, 24)]),        # tipped back
    ("mako-screaming", [(41, 5, 60, 24)]),
    ("mako-stop", [(24, 11, 46, 34)]),           # a hand in front
    ("marissa", [(79, 8, 101, 30)]),
    ("marissa-crouching", [(70, 25, 105, 60)]),  # hands over the mouth
    ("marissa-sitting", [(48, 16, 72, 40)]),
    ("nathan", [(10, 6, 31, 27)]),               # tipped up, turned
    ("nina1", [(48, 3, 72, 25)]),                # tipped back, laughing
    ("paul1", [(41, 12, 61, 33)]),               # dark, under a cap
    ("referee1", [(34, 12, 51, 29)]),            # bowed under a cap
    ("referee2", [(33, 12, 55, 33)]),            # three-quarter
    ("ribbon-dancer", [(29, 28, 50, 49)]),       # profile, looking up
    ("sam", [(49, 10, 73, 34)]),
    ("thai-dancer", [(65, 33, 85, 52)]),
    ("thai-dancer2", [(64, 47, 81, 64)]),
]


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


def scratch_rel(name):
    return "test/%s/%s.jpg" % (SCRATCH, name)


def extract_scratch_photos(cache):
    """Writes the Scratch test photos into <cache>/test/scratch/ unless they are there; [(rel,
    source, kind, boxes)] of those in the cache afterwards."""
    missing = [n for n, _ in SCRATCH_PHOTOS if not os.path.exists(os.path.join(cache, scratch_rel(n)))]
    files = more_debian.package_files(cache, SCRATCH, [SCRATCH_PEOPLE + n + ".gif" for n in missing]) if missing else {}
    out = []
    for name, boxes in SCRATCH_PHOTOS:
        rel = scratch_rel(name)
        dst = os.path.join(cache, rel)
        if not os.path.exists(dst):
            data = files.get(SCRATCH_PEOPLE + name + ".gif")
            if data is None or not collect.convert_to_jpeg(None, dst, 4096, data=data, fmt="gif"):
                collect.log("%s: %s has no %s.gif; skipped" % (rel, SCRATCH, name))
                continue
        out.append((rel, SCRATCH, "faces", [tuple(b) for b in boxes]))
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


def write(cache, rows, name=OUT_NAME):
    out = os.path.join(cache, name)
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
    ap.add_argument("--out", default=OUT_NAME, help="manifest file name in the cache (default %(default)s)")
    args = ap.parse_args(argv)
    if os.path.basename(args.out) != args.out:
        ap.error("--out takes a file name in the cache, not a path: %s" % args.out)
    cache = args.cache
    src = os.path.join(cache, "manifest-labelled.tsv")
    if not os.path.exists(src):
        src = os.path.join(cache, "manifest.tsv")
    rows = collect.read_manifest(src)
    if not rows:
        collect.log("%s holds no rows" % src)
        return 1
    tests = extract_test_photos(cache) + extract_scratch_photos(cache)
    if tests and shutil.which("convert") is None:
        collect.log("ImageMagick's convert missing: test photos cannot be checked against the others; none written")
        tests = []
    rels = [r[0] for r in rows] + [t[0] for t in tests]
    hashes = collect.cached_hashes(cache, [r for r in rels if os.path.exists(os.path.join(cache, r))])
    out, refused = three_way(rows, tests, hashes)
    for rel, why in refused:
        collect.log("%s: %s; not a test photo" % (rel, why))
    try:
        path = write(cache, out, args.out)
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
