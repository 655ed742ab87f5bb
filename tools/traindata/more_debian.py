"""More photos of real people for training, from Debian packages that are not installed.

The packages below ship sample photos of people (an annotation tool's examples, image library
documentation, a widget toolkit's test images). Their .deb
archives are fetched with `apt-get download` into <cache>/debs and only the listed files are read
out of them (`dpkg-deb --fsys-tarfile`): nothing is installed and nothing of the packages runs. A
package that is installed already is read where it lies.

Every photo becomes a `train` row of kind `unlabelled` (the teachers box it later), but only after
the held-out checks (heldout.admit): it must not be a held-out photo nor hold a held-out face. A
photo that cannot be checked is left out.

    collect_more_debian(cache, m)     # called from collect.py's main, after the held-out rows
"""

import io
import os
import shutil
import subprocess
import tarfile

import collect
import heldout

# {package: (folder in the package, [files])}. Every file was looked at: photos of people only;
# the albums' landscapes, pets and the crops of the same photos are left out, as are tutorial
# images with landmarks or circles drawn over the faces, face swaps, drawings, paintings, a
# cartoon, Lena and the Messi photo (collected already).
PHOTOS = {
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
    # The EFL widget toolkit's test images: two men in a hotel room at night (one in glasses, one
    # under a hat; 3264 x 2448, soft), a man grinning beside a mounted fish. Its Polaroid copy of
    # the fish photo (pol_twofish.png) is left out, and so are the dogs, icons, skies and textures.
    "libelementary-data": ("usr/share/elementary/images", ["insanely_huge_test_image.jpg", "twofish.jpg"]),
}
# Videos of people: (package, file); one frame in VIDEO_STEP is kept.
VIDEOS = []
VIDEO_STEP = 15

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


# --- collecting ----------------------------------------------------------------------------------

def cache_name(pkg, path):
    return "debian/%s/%s" % (pkg, os.path.basename(path))


def frames_folder(pkg, path):
    return "debian/%s/frames/%s" % (pkg, os.path.splitext(os.path.basename(path))[0])


def collect_more_debian(cache, m):
    """Adds the photos and video frames above as unlabelled training rows (source: the Debian
    package), each after the held-out checks."""
    candidates = []  # (rel, package)
    for pkg, (folder, names) in PHOTOS.items():
        if collect.reserved(pkg):
            continue
        paths = ["%s/%s" % (folder, n) for n in names]
        videos = [p for vp, p in VIDEOS if vp == pkg]
        # What the cache holds already needs no archive.
        have = {p for p in paths if os.path.exists(os.path.join(cache, cache_name(pkg, p)))}
        todo = [p for p in paths if p not in have] + [
            v for v in videos if not collect.frames_ready(cache, frames_folder(pkg, v), os.path.basename(v))]
        files = package_files(cache, pkg, todo) if todo else {}
        for p in paths:
            if p in files:
                collect.write_atomic(os.path.join(cache, cache_name(pkg, p)), files[p])
            elif p not in have:
                log("%s has no %s; skipped" % (pkg, p))
                continue
            candidates.append((cache_name(pkg, p), pkg))
        for v in videos:
            data = files.get(v)
            opened = (lambda data=data: io.BytesIO(data)) if data is not None else None
            candidates += [(rel, pkg) for rel in collect.video_frames(cache, frames_folder(pkg, v), os.path.basename(v),
                                                                     opened, VIDEO_STEP)]
    heldout.admit(cache, m, candidates)
