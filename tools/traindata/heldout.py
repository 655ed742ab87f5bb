#!/usr/bin/env python3
"""Admission of new training photos against the held-out split.

A photo that a collector wants to add to training must neither be one of the held-out photos (at
any size or quality) nor hold a crop of a held-out face, or the held-out figures would measure
faces training has seen. The held-out photos are the manifest's `heldout` rows and, once
split3.py has written the three-way split, its `tune` and `test` photos too (photos that came
after the collection's own held-out rows and live outside its manifest). admit() runs three
checks on every candidate:

- difference hash (collect.same_photo) against every held-out photo, faces and negatives;
- template search: every boxed held-out face is searched for by normalised correlation, the photo
  scaled so the face would be 24 to 192 pixels wide in it. It finds small upright crops, where the
  keypoint search finds too few keypoints;
- keypoint search: the SIFT keypoints of every held-out face are matched against the photo's under
  one similarity transform. It finds faces of 64 pixels and more that are turned, partly covered
  or recoloured, which the correlation misses.

A photo that fails a check, or that cannot be checked, stays out. The two searches need numpy and
OpenCV for python (Debian's python3-numpy, python3-opencv); when the interpreter running the
collector lacks them (pyenv, a virtual environment), Debian's own python3 runs them:

    python3 heldout.py --search        (internal: both searches, a JSON job on stdin and stdout)

Their results are kept in <cache>/crops.tsv, keyed by each photo's size and modification time and
by the held-out faces and search settings.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys

import collect

# Template search. A held-out face counts as found inside a photo when a copy of it matches a
# window of the photo with a normalised correlation of at least CROP_SCORE. The copy is the face at
# most CROP_TEMPLATE pixels wide (smaller faces are never enlarged). The search scales the photo so
# that the face would be one of CROP_WIDTHS pixels wide in it (steps of 2^(1/3)); where a face
# matches at least CROP_FIRST, the window around the best place is searched again at CROP_FINE
# scales around that width (steps of 4%), which brings a true copy close to a perfect match.
CROP_WIDTHS = (24, 30, 38, 48, 60, 76, 96, 121, 152, 192)
CROP_TEMPLATE = 48
CROP_FIRST = 0.7
CROP_FINE = tuple(2 ** (i / 18) for i in range(-4, 5))
CROP_SCORE = 0.93
# Held-out faces smaller than this (either side) are too small to search for.
CROP_MIN_FACE = 16

# Keypoint search. A held-out face counts as found in a photo when at least CROP_INLIERS SIFT
# keypoints of the face (its box and a quarter of its size around it, in the held-out photo) match
# keypoints of the photo under one similarity transform (RANSAC). Unrelated photos reach 4; the
# held-out faces pasted into other photos at 64 pixels and more, and the crops in the two
# withdrawn screenshots, reach 16 to 30. Faces pasted at about 40 pixels or less hold too few
# keypoints to be found. Photos are searched at most SEARCH_MAX_SIDE pixels a side.
CROP_INLIERS = 10
SEARCH_MAX_SIDE = 1600

# Debian's own python3, where python3-opencv puts its module, when the collector runs under
# another interpreter (a virtual environment, pyenv).
SYSTEM_PYTHON = "/usr/bin/python3"


def log(msg):
    collect.log(msg)


# --- the searches (numpy and OpenCV) -------------------------------------------------------------

def template_search(photos, faces):
    """[(readable, hit)] for the photos (file names), in order: hit is [face index, correlation] of
    the face that matches best at CROP_SCORE or more, else None. faces: [(file name, (l, t, r, b))].
    Raises ValueError when a held-out photo cannot be read. Photos are searched four at a time."""
    import cv2
    from concurrent.futures import ThreadPoolExecutor

    cv2.setNumThreads(1)  # the photos run in parallel instead

    def grey(filename):
        return cv2.imread(filename, cv2.IMREAD_GRAYSCALE)

    templates = []  # (face index, template)
    sources = {}
    for k, (filename, (l, t, r, b)) in enumerate(faces):
        if filename not in sources:
            sources[filename] = grey(filename)
        img = sources[filename]
        if img is None:
            raise ValueError("held-out photo cannot be read: " + filename)
        h, w = img.shape
        l, t, r, b = max(0, l), max(0, t), min(w, r), min(h, b)
        if r - l < CROP_MIN_FACE or b - t < CROP_MIN_FACE:
            continue
        tw = min(CROP_TEMPLATE, r - l)
        th = max(1, round(tw * (b - t) / (r - l)))
        templates.append((k, cv2.resize(img[t:b, l:r], (tw, th), interpolation=cv2.INTER_AREA)))

    def scaled(img, f):
        size = (round(img.shape[1] * f), round(img.shape[0] * f))
        if size[0] < 1 or size[1] < 1:
            return None
        return cv2.resize(img, size, interpolation=cv2.INTER_AREA if f < 1 else cv2.INTER_LINEAR)

    def match(img, tpl):
        """(best score, (x, y)) of tpl in img; (-1, None) when it does not fit."""
        if img is None or tpl.shape[0] > img.shape[0] or tpl.shape[1] > img.shape[1]:
            return -1.0, None
        _, score, _, loc = cv2.minMaxLoc(cv2.matchTemplate(img, tpl, cv2.TM_CCOEFF_NORMED))
        return float(score), loc

    def search(photo):
        img = grey(photo)
        if img is None:
            return False, None
        best = None
        pyramid = {}
        for k, tpl in templates:
            th, tw = tpl.shape
            first = (CROP_FIRST, None, None)
            for width in CROP_WIDTHS:
                f = tw / width
                if f not in pyramid:
                    pyramid[f] = scaled(img, f)
                score, loc = match(pyramid[f], tpl)
                if score >= first[0]:
                    first = (score, width, loc)
            if first[1] is None:
                continue
            # Again around the best place: a window of twice the face's size in the photo.
            _, width, (x, y) = first
            w, h = width, width * th / tw
            x0, y0 = max(0, int(x * width / tw - w / 2)), max(0, int(y * width / tw - h / 2))
            window = img[y0:int(y0 + 2 * h) + 1, x0:int(x0 + 2 * w) + 1]
            for step in CROP_FINE:
                score, _ = match(scaled(window, tw / (width * step)), tpl)
                if score >= CROP_SCORE and (best is None or score > best[1]):
                    best = [k, score]
        return True, best

    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(search, photos))


def grey(filename, max_side=None):
    """A grey numpy image of a photo (first frame, stored pixel order), scaled so its longer side
    is at most max_side; None when it cannot be read."""
    import cv2
    img = cv2.imread(filename, cv2.IMREAD_GRAYSCALE | cv2.IMREAD_IGNORE_ORIENTATION)
    if img is None:
        return None
    if max_side and max(img.shape) > max_side:
        f = max_side / max(img.shape)
        img = cv2.resize(img, (max(1, round(img.shape[1] * f)), max(1, round(img.shape[0] * f))),
                         interpolation=cv2.INTER_AREA)
    return img


class HeldoutFaces:
    """The SIFT keypoints of boxed faces; finds those faces inside other photos."""

    def __init__(self, photos):
        """photos: [(grey image, [(face label, (l, t, r, b))])]."""
        import cv2
        import numpy
        self.sift = cv2.SIFT_create()
        descs, labels, points = [], [], []
        for img, boxes in photos:
            kps, d = self.sift.detectAndCompute(img, None)
            for label, (l, t, r, b) in boxes:
                mw, mh = (r - l) / 4, (b - t) / 4
                sel = [i for i, k in enumerate(kps) if l - mw <= k.pt[0] < r + mw and t - mh <= k.pt[1] < b + mh]
                if sel:
                    descs.append(d[sel])
                    labels += [label] * len(sel)
                    points += [kps[i].pt for i in sel]
        self.descs = numpy.vstack(descs) if descs else None
        self.labels = labels
        self.points = points
        self.matcher = cv2.BFMatcher(cv2.NORM_L2)

    def best_match(self, img):
        """(inliers, face label) of the face that matches img best; (0, None) when none has a
        keypoint match."""
        import cv2
        import numpy
        kps, d = self.sift.detectAndCompute(img, None)
        if d is None or self.descs is None or len(kps) < 2:
            return 0, None
        groups = {}
        for pair in self.matcher.knnMatch(d, self.descs, k=2):
            if len(pair) == 2 and pair[0].distance < 0.75 * pair[1].distance:
                groups.setdefault(self.labels[pair[0].trainIdx], []).append(pair[0])
        best = (0, None)
        for face, matches in groups.items():
            if len(matches) < 3 or len(matches) <= best[0]:
                continue
            src = numpy.float32([self.points[x.trainIdx] for x in matches])
            dst = numpy.float32([kps[x.queryIdx].pt for x in matches])
            _, inliers = cv2.estimateAffinePartial2D(src, dst, method=cv2.RANSAC, ransacReprojThreshold=4)
            n = int(inliers.sum()) if inliers is not None else 0
            if n > best[0]:
                best = (n, face)
        return best


def keypoint_search(photos, faces):
    """[(readable, hit)] for the photos (file names), in order: hit is [face index, inliers] of the
    face that matches best with CROP_INLIERS or more, else None. faces as for template_search.
    Raises ValueError when a held-out photo cannot be read."""
    by_photo = {}
    for k, (filename, box) in enumerate(faces):
        by_photo.setdefault(filename, []).append((k, box))
    held = []
    for filename, boxes in by_photo.items():
        img = grey(filename)
        if img is None:
            raise ValueError("held-out photo cannot be read: " + filename)
        held.append((img, boxes))
    index = HeldoutFaces(held)
    out = []
    for photo in photos:
        img = grey(photo, SEARCH_MAX_SIDE)
        if img is None:
            out.append((False, None))
            continue
        n, k = index.best_match(img)
        out.append((True, [k, n] if n >= CROP_INLIERS else None))
    return out


def search_here(photos, faces):
    """{photo: None (cannot be read) | [template hit, keypoint hit]} for the photos (file names),
    each hit None or [face index, correlation or inliers]; see template_search, keypoint_search."""
    out = {}
    for photo, (t_ok, t_hit), (k_ok, k_hit) in zip(photos, template_search(photos, faces),
                                                   keypoint_search(photos, faces)):
        out[photo] = [t_hit, k_hit] if t_ok and k_ok else None
    return out


# --- running them --------------------------------------------------------------------------------

def has_opencv():
    try:
        import cv2  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def opencv_python():
    """The interpreter that runs the searches: this one when it has numpy and OpenCV, else
    SYSTEM_PYTHON when that has them, else None."""
    if has_opencv():
        return sys.executable
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(SYSTEM_PYTHON) != os.path.realpath(sys.executable):
        r = subprocess.run([SYSTEM_PYTHON, "-c", "import numpy, cv2"], capture_output=True)
        if r.returncode == 0:
            return SYSTEM_PYTHON
    return None


def search(photos, faces):
    """search_here, in this interpreter if it has numpy and OpenCV, else in SYSTEM_PYTHON; None
    when the search cannot run (neither has them, a held-out photo cannot be read, or it failed)."""
    if has_opencv():
        try:
            return search_here(photos, faces)
        except ValueError as e:
            log("held-out search failed: %s" % e)
            return None
    py = opencv_python()
    if py is None:
        log("numpy and OpenCV for python (python3-numpy, python3-opencv) are missing")
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    r = subprocess.run([py, os.path.join(here, "heldout.py"), "--search"], cwd=here, capture_output=True,
                       input=json.dumps({"photos": photos, "faces": faces}).encode("utf-8"))
    if r.returncode != 0:
        log("held-out search failed: " + r.stderr.decode("utf-8", "replace").strip())
        return None
    return json.loads(r.stdout)


# The three-way split split3.py writes into the cache.
SPLIT3_MANIFEST = "manifest-split3.tsv"


def split3_rows(cache):
    """[(rel, boxes)] of the tune and test photos of <cache>/manifest-split3.tsv ([] before
    split3.py has run), boxes as tuples."""
    rows = []
    for rel, split, _, _, boxes in collect.read_manifest(os.path.join(cache, SPLIT3_MANIFEST)):
        if split in ("tune", "test"):
            b = [int(v) for v in boxes.split()]
            rows.append((rel, [tuple(b[i:i + 4]) for i in range(0, len(b) - 3, 4)]))
    return rows


def heldout_faces(cache, m):
    """[(file name, box)] of every boxed face of m's held-out rows and of the three-way split's
    tune and test photos (each photo once)."""
    faces = []
    seen = set()
    for rel, split, kind, _, boxes in m.rows:
        if split == "heldout":
            seen.add(rel)
            faces += [(os.path.join(cache, rel), tuple(b)) for b in boxes]
    for rel, boxes in split3_rows(cache):
        if rel not in seen:
            seen.add(rel)
            faces += [(os.path.join(cache, rel), b) for b in boxes]
    return faces


def cached_search(cache, rels, faces):
    """{rel: None (cannot be read) | (template hit, keypoint hit)} for photos in the cache, each hit
    False (no held-out face found) or (held-out photo rel, correlation or inliers). Results are kept
    in <cache>/crops.tsv, keyed by the photo's size and modification time and by the held-out
    faces and search settings, so a new held-out face searches every photo again. None when the
    search cannot run."""
    key = hashlib.sha1(json.dumps([[os.path.relpath(f, cache), list(b)] for f, b in faces]
                                  + [CROP_WIDTHS, CROP_TEMPLATE, CROP_SCORE, CROP_MIN_FACE,
                                     CROP_INLIERS, SEARCH_MAX_SIDE]).encode()).hexdigest()[:16]
    store = os.path.join(cache, "crops.tsv")
    known = collect.read_table(store, 6)
    stamp = {rel: collect.file_stamp(os.path.join(cache, rel)) + (key,) for rel in rels}
    todo = [rel for rel in rels if rel not in known or known[rel][:3] != stamp[rel]]
    if todo:
        found = search([os.path.join(cache, rel) for rel in todo], faces)
        if found is None:
            return None
        for rel in todo:
            hits = found[os.path.join(cache, rel)]
            if hits is None:
                continue  # unreadable: not stored, searched again next time
            t, k = hits
            known[rel] = stamp[rel] + ("%s %.3f" % (os.path.relpath(faces[t[0]][0], cache), t[1]) if t else "",
                                       "%s %d" % (os.path.relpath(faces[k[0]][0], cache), k[1]) if k else "")
        collect.write_atomic(store, "".join("%s\t%s\n" % (rel, "\t".join(v)) for rel, v in sorted(known.items()))
                             .encode("utf-8"))

    def hit(text, value):
        if not text:
            return False
        where, v = text.rsplit(" ", 1)
        return where, value(v)

    out = {}
    for rel in rels:
        if rel not in known or known[rel][:3] != stamp[rel]:
            out[rel] = None
        else:
            out[rel] = (hit(known[rel][3], float), hit(known[rel][4], int))
    return out


def admit(cache, m, candidates):
    """Adds the candidates [(rel, source)] (photos in the cache) as unlabelled training rows, in
    their order, unless one is already in m or withdrawn, is the same photo as a held-out row or
    a tune or test photo of the three-way split, holds a crop of a face of one, or cannot be read;
    returns the paths left out (each logged).
    Call it once the held-out rows are in m. When the checks cannot run (ImageMagick, or numpy and
    OpenCV, missing) nothing is added."""
    have = {r[0] for r in m.rows}
    candidates = [c for c in candidates if c[0] not in have and c[0] not in collect.WITHDRAWN]
    rels = [c[0] for c in candidates]
    if not candidates:
        return []
    if shutil.which("convert") is None:
        log("ImageMagick's convert missing: new training photos cannot be checked against held-out ones; skipped")
        return rels
    heldout = [r[0] for r in m.rows if r[1] == "heldout"]
    own = set(heldout)
    heldout += [rel for rel, _ in split3_rows(cache) if rel not in own]
    hashes = collect.cached_hashes(cache, heldout + rels)
    why = {}
    for rel in rels:
        same = [h for h in heldout if collect.same_photo(hashes[rel], hashes[h])]
        if hashes[rel] is None:
            why[rel] = "cannot be read"
        elif same:
            why[rel] = "the same photo as the held-out photo " + same[0]
    found = cached_search(cache, [rel for rel in rels if rel not in why], heldout_faces(cache, m))
    if found is None:
        log("new training photos cannot be searched for held-out faces; skipped")
        return rels
    left_out = []
    for rel, source in candidates:
        if rel not in why:
            if found[rel] is None:
                why[rel] = "cannot be read"
            elif found[rel][0]:
                why[rel] = "holds a face of the held-out photo %s (correlation %.2f)" % found[rel][0]
            elif found[rel][1]:
                why[rel] = "holds a face of the held-out photo %s (%d keypoints)" % found[rel][1]
            else:
                m.add(rel, "train", "unlabelled", source)
                continue
        log("%s: %s; not collected" % (rel, why[rel]))
        left_out.append(rel)
    return left_out


if __name__ == "__main__":
    if sys.argv[1:] != ["--search"]:
        sys.exit(__doc__)
    job = json.load(sys.stdin)
    try:
        found = search_here(job["photos"], [(f, tuple(b)) for f, b in job["faces"]])
    except ValueError as e:
        sys.exit(str(e))
    json.dump(found, sys.stdout)
