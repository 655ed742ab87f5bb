"""More photos of real people for training, from Debian packages that are not installed.

The packages below ship sample photos of people (a photo manager's demo album, a genealogy
program's example family, an annotation tool's examples, image library documentation). Their .deb
archives are fetched with `apt-get download` into <cache>/debs and only the listed files are read
out of them (`dpkg-deb --fsys-tarfile`): nothing is installed and nothing of the packages runs. A
package that is installed already is read where it lies.

Every photo becomes a `train` row of kind `unlabelled` (the teachers box it later), but only after
two checks against the held-out split: its difference hash must differ from every held-out photo's,
and no held-out face may appear inside it (the SIFT keypoints of every held-out face box matched
against the photo's; needs python3-opencv and python3-numpy). A photo that cannot be checked is
left out.

    collect_more_debian(cache, m)     # called from collect.py's main, after the held-out rows
"""

import json
import os
import shutil
import subprocess
import sys
import tarfile

import collect

# {package: (folder in the package, [files])}. Every file was looked at: photos of people only;
# the albums' landscapes, pets and the crops of the same photos are left out, as are tutorial
# images with landmarks or circles drawn over the faces, face swaps, drawings, paintings, a
# cartoon, Lena and the Messi photo (collected already).
PHOTOS = {
    # A photo manager's demo album: friends at a bar, a beach, a pool hall, the Grand Canyon;
    # several photos are stored turned by 90 or 180 degrees.
    "kphotoalbum": ("usr/share/kphotoalbum/demo", [
        "anne_helene.jpg", "bar55.jpg", "bar55_2.jpg", "cold_water.jpg", "grand_canyon_1.jpg",
        "grand_canyon_2.jpg", "jesper.jpg", "jesper_2.jpg", "new_wave_1.jpg", "new_wave_2.jpg",
        "pool.jpg", "pool_2.jpg", "qt-logo.jpg", "wayne.jpg",
    ]),
    # A genealogy program's example family: old portraits and group photos (sepia, grey).
    "gramps": ("usr/share/doc/gramps/example/gramps", [
        "1897_expeditionsmannschaft_rio_a.jpg", "654px-Aksel_Andersson.jpg", "Alimehemet.jpg",
        "E_W_Dahlgren.jpg", "Gunnlaugur_Larusson_-_Yawn.jpg", "O0.jpg", "O1.jpg", "O2.jpg", "O3.jpg",
        "O4.jpg", "O5.jpg",
    ]),
    # PASCAL VOC 2011 photos of an annotation tool's examples (the bus photo shows no face).
    "labelme-examples": ("usr/share/doc/labelme-examples/examples/bbox_detection/data_annotated", [
        "2011_000003.jpg", "2011_000006.jpg",
    ]),
    # Two portraits of the OpenCV documentation's tutorials (its film stills are left out: the
    # edge maps next to them pass for faces with both teachers).
    "opencv-doc": ("usr/share/doc/opencv-doc/opencv4/html", ["227943776_1.jpg", "230501201_1.jpg"]),
    # Portraits of Qt's widget examples (amd64 path; the dragdroprobot head is a grey cut-out).
    "qtbase5-examples": ("usr/lib/x86_64-linux-gnu/qt5/examples/widgets", [
        "draganddrop/puzzle/example.jpg", "graphicsview/boxes/square.jpg",
    ]),
    # The CImg reference's sample photo (a child with sunglasses).
    "cimg-doc": ("usr/share/doc/cimg-dev/html/img/reference", ["ref_image.jpg"]),
}
# Videos of people: (package, file); one frame in VIDEO_STEP is kept.
VIDEOS = [("kphotoalbum", "usr/share/kphotoalbum/demo/movie.avi")]
VIDEO_STEP = 15

# A held-out face counts as found in a photo when at least CROP_INLIERS SIFT keypoints of the
# face (its box and a quarter of its size around it, in the held-out photo) match keypoints of the
# photo under one similarity transform (RANSAC). Unrelated photos reach 4; the held-out faces
# pasted into other photos at 64 pixels and more, and the crops in the two withdrawn screenshots,
# reach 16 to 30. Faces pasted at about 40 pixels or less hold too few keypoints to be found.
CROP_INLIERS = 10
SEARCH_MAX_SIDE = 1600


def log(msg):
    collect.log(msg)


def deb_archive(cache, pkg):
    """The .deb of pkg in <cache>/debs (fetched with apt-get download when missing), or None."""
    folder = os.path.join(cache, "debs")
    os.makedirs(folder, exist_ok=True)

    def present():
        found = sorted(f for f in os.listdir(folder) if f.startswith(pkg + "_") and f.endswith(".deb"))
        return os.path.join(folder, found[-1]) if found else None

    if present() is None:
        if shutil.which("apt-get") is None:
            return None
        r = subprocess.run(["apt-get", "download", pkg], cwd=folder, capture_output=True, text=True)
        if r.returncode != 0:
            log("apt-get download %s failed; skipped: %s" % (pkg, r.stderr.strip()))
    return present()


def package_files(cache, pkg, paths):
    """{path: bytes} of the files (paths relative to /) of a Debian package: read from the disk
    when the package is installed and has them all, else out of its .deb. Files it lacks are
    missing from the answer."""
    if collect.installed(pkg) and all(os.path.isfile("/" + p) for p in paths):
        out = {}
        for p in paths:
            with open("/" + p, "rb") as f:
                out[p] = f.read()
        return out
    deb = deb_archive(cache, pkg)
    if deb is None:
        return {}
    return deb_members(deb, paths)


def deb_members(deb, paths):
    """{path: bytes} of the regular files named by paths (relative to /) inside a .deb."""
    want = set(paths)
    out = {}
    proc = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    try:
        with tarfile.open(fileobj=proc.stdout, mode="r|") as tar:
            for member in tar:
                name = member.name[2:] if member.name.startswith("./") else member.name
                if name in want and member.isfile():
                    out[name] = tar.extractfile(member).read()
    finally:
        proc.stdout.close()
        proc.wait()
    if proc.returncode != 0:
        log("dpkg-deb cannot read %s" % deb)
    return out


# --- held-out checks ---------------------------------------------------------------------------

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
        """photos: [(grey image, [(l, t, r, b)])]."""
        import cv2
        import numpy
        self.sift = cv2.SIFT_create()
        descs, labels, points = [], [], []
        for pi, (img, boxes) in enumerate(photos):
            kps, d = self.sift.detectAndCompute(img, None)
            for bi, (l, t, r, b) in enumerate(boxes):
                mw, mh = (r - l) / 4, (b - t) / 4
                sel = [i for i, k in enumerate(kps) if l - mw <= k.pt[0] < r + mw and t - mh <= k.pt[1] < b + mh]
                if sel:
                    descs.append(d[sel])
                    labels += [(pi, bi)] * len(sel)
                    points += [kps[i].pt for i in sel]
        self.descs = numpy.vstack(descs) if descs else None
        self.labels = labels
        self.points = points
        self.matcher = cv2.BFMatcher(cv2.NORM_L2)

    def best_match(self, img):
        """(inliers, (photo index, box index)) of the held-out face that matches img best;
        (0, None) when none has a keypoint match."""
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


# Debian's own python3, where python3-opencv puts its module, when the collector runs under
# another interpreter (a virtual environment, pyenv).
SYSTEM_PYTHON = "/usr/bin/python3"


def has_opencv():
    try:
        import cv2  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def checked_against_heldout(cache, heldout, rels):
    """The rels (photos in the cache) that are neither the same photo as one of the held-out
    manifest rows (by difference hash) nor hold one of their boxed faces; the others are logged
    and left out. Without ImageMagick or OpenCV nothing can be checked, so nothing passes. When
    this interpreter lacks OpenCV, Debian's python3 runs the check if it has it."""
    if shutil.which("convert") is None:
        log("ImageMagick's convert missing: new photos cannot be checked against the held-out split; skipped")
        return []
    if has_opencv():
        return check_photos(cache, heldout, rels)
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(SYSTEM_PYTHON) != os.path.realpath(sys.executable):
        job = json.dumps({"cache": cache, "heldout": heldout, "rels": list(rels)})
        r = subprocess.run([SYSTEM_PYTHON, os.path.abspath(__file__), "--check"], input=job, capture_output=True, text=True)
        sys.stderr.write(r.stderr)
        if r.returncode == 0:
            return json.loads(r.stdout)
    log("python3-opencv and python3-numpy are needed to check new photos against the held-out faces; skipped")
    return []


def check_photos(cache, heldout, rels):
    hashes = collect.cached_hashes(cache, [r[0] for r in heldout] + list(rels))
    faces_rows, photos = [], []
    for r in heldout:
        img = grey(os.path.join(cache, r[0])) if r[2] == "faces" else None
        if img is not None:
            faces_rows.append(r)
            photos.append((img, r[4]))
    faces = HeldoutFaces(photos)
    ok = []
    for rel in rels:
        same = [r[0] for r in heldout if collect.same_photo(hashes[rel], hashes[r[0]])]
        if hashes[rel] is None or same:
            log("%s: %s; left out" % (rel, "the same photo as the held-out " + same[0] if same else "cannot be read"))
            continue
        photo = grey(os.path.join(cache, rel), SEARCH_MAX_SIDE)
        found = faces.best_match(photo) if photo is not None else None
        if found is None or found[0] >= CROP_INLIERS:
            log("%s: %s; left out" % (rel, "holds a face of the held-out %s (%d keypoints)" % (faces_rows[found[1][0]][0], found[0])
                                     if found is not None else "cannot be read"))
            continue
        ok.append(rel)
    return ok


# --- collecting ----------------------------------------------------------------------------------

def cache_name(pkg, path):
    return "debian/%s/%s" % (pkg, os.path.basename(path))


def frames_folder(pkg, path):
    return "debian/%s/frames/%s" % (pkg, os.path.splitext(os.path.basename(path))[0])


def has_frames(cache, pkg, path):
    folder = os.path.join(cache, frames_folder(pkg, path))
    return os.path.isdir(folder) and any(f.endswith(".jpg") for f in os.listdir(folder))


def video_frames(cache, pkg, path, data):
    """Writes every VIDEO_STEP-th frame of a video (bytes; None when the frames are in the cache
    already) as JPEG into the cache once; returns their cache paths."""
    rel_folder = frames_folder(pkg, path)
    folder = os.path.join(cache, rel_folder)
    if not has_frames(cache, pkg, path):
        ffmpeg = shutil.which("ffmpeg")
        if ffmpeg is None or data is None:
            return []
        tmp = folder + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        src = os.path.join(tmp, os.path.basename(path))
        with open(src, "wb") as f:
            f.write(data)
        cmd = [ffmpeg, "-loglevel", "error", "-i", src, "-vf", "select=not(mod(n\\,%d))" % VIDEO_STEP,
               "-vsync", "vfr", "-q:v", "2", os.path.join(tmp, "%05d.jpg")]
        ok = subprocess.run(cmd).returncode == 0
        os.remove(src)
        if not ok:
            log("ffmpeg failed on " + path)
            shutil.rmtree(tmp, ignore_errors=True)
            return []
        shutil.rmtree(folder, ignore_errors=True)
        os.replace(tmp, folder)  # the frames appear all at once
    return ["%s/%s" % (rel_folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".jpg")]


def collect_more_debian(cache, m):
    """Adds the photos and video frames above as unlabelled training rows (source: the Debian
    package), each after the held-out checks."""
    candidates = []  # (rel, package)
    for pkg, (folder, names) in PHOTOS.items():
        paths = ["%s/%s" % (folder, n) for n in names]
        videos = [p for vp, p in VIDEOS if vp == pkg]
        # What the cache holds already needs no archive.
        have = {p for p in paths if os.path.exists(os.path.join(cache, cache_name(pkg, p)))}
        todo = [p for p in paths if p not in have] + [v for v in videos if not has_frames(cache, pkg, v)]
        files = package_files(cache, pkg, todo) if todo else {}
        for p in paths:
            if p in files:
                collect.write_atomic(os.path.join(cache, cache_name(pkg, p)), files[p])
            elif p not in have:
                log("%s has no %s; skipped" % (pkg, p))
                continue
            candidates.append((cache_name(pkg, p), pkg))
        for v in videos:
            candidates += [(rel, pkg) for rel in video_frames(cache, pkg, v, files.get(v))]
    known = {r[0] for r in m.rows}
    candidates = [c for c in candidates if c[0] not in known]
    heldout = [r for r in m.rows if r[1] == "heldout"]
    passed = set(checked_against_heldout(cache, heldout, [c[0] for c in candidates]))
    for rel, pkg in candidates:
        if rel in passed:
            m.add(rel, "train", "unlabelled", pkg)


if __name__ == "__main__":
    # The held-out check on behalf of collect.py under another interpreter (a JSON job on stdin).
    if sys.argv[1:] != ["--check"]:
        sys.exit("usage: more_debian.py --check < job.json   (collect.py runs the collection)")
    job = json.load(sys.stdin)
    print(json.dumps(check_photos(job["cache"], [tuple(r) for r in job["heldout"]], job["rels"])))
