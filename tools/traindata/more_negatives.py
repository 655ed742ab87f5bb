"""More training negatives: real photos without any face, from Debian packages.

Educational programs, a painting program's photo stamps, a planetarium's landscape panoramas, a
panorama stitcher's manual and a few library sample photos ship
photos of animals, food, plants, tools, vehicles, buildings and landscapes. Their .deb archives
are fetched with `apt-get download` into <cache>/debs and only the listed files are read out of
them (an installed package is read where it lies); nothing is installed and nothing of them runs.
GCompris keeps its pictures inside Qt resource files (.rcc), which are read here too.

Every photo was looked at: anything with a person (however small, drawn or real), a statue, a
doll, a toy or a drawn face is left out, and so are drawings. Animal faces stay. Each photo is
written as a JPEG of at most collect.NEGATIVE_MAX_SIDE pixels a side (transparency flattened onto
mid grey) to <cache>/negatives/<package>/ and becomes a `train` row of kind `negative`, source the
package, unless its difference hash matches a held-out photo's, or a photo the collection has
already (another copy of the same photo).

    collect_photo_negatives(cache, m)   # called from collect.py's main, after the held-out rows
"""

import bz2
import os
import re
import shutil
import struct
import subprocess
import tarfile
import zlib

import collect
import more_debian

# --- what is collected -------------------------------------------------------------------------
#
# Plain files: {package: (folder in the package, [files below it])}.
FILES = {
    # scikit-learn's two sample photos: a pagoda above a lake, a dahlia.
    "python3-sklearn": ("usr/lib/python3/dist-packages/sklearn/datasets/images", ["china.jpg", "flower.jpg"]),
    # An annotation tool's examples: a bus (PASCAL VOC), a cat, a dog, a shelf. Its video frames
    # show pedestrians.
    "labelme-examples": ("usr/share/doc/labelme-examples/examples", [
        "bbox_detection/data_annotated/2011_000025.jpg", "classification/data_annotated/0001.jpg",
        "classification/data_annotated/0002.jpg", "tutorial/apc2016_obj3.jpg",
    ]),
    # The panorama stitcher's manual: a desk lamp, an ornament, a forest, grass, an office building
    # (the rest: a church with a crucifix in many projections, screenshots, a cyclist, statues,
    # tourists, hands).
    "hugin-data": ("usr/share/hugin/xrc/data/help_en_EN", [
        "300px-Lamp_enfuse.jpg", "Barrel-distortion.jpg", "CA_fringes00.jpg",
        "CA_strange01.jpg", "CA_tCA00.jpg",
    ]),
    # Qt's widget examples: a circuit board, a screen's text, a sea stack, a dahlia (the rest:
    # a portrait, an advertisement with a face, drawn textures, a cube map of sky).
    "qtbase5-examples": ("usr/lib/x86_64-linux-gnu/qt5/examples/widgets", [
        "effects/blurpicker/images/background.jpg", "effects/fademessage/background.jpg",
        "painting/affine/bg1.jpg", "painting/composition/flower.jpg",
    ]),
    # The planetarium's landscape panoramas (the sky is transparent): a rape field, a meadow and
    # a village, a snowy ridge, the Mars rover's panorama. Two views of the ridge show a car park
    # with skiers, the Apollo panorama the rover and its crew; the ocean is a render, the planets
    # flat colours.
    "stellarium-data": ("usr/share/stellarium/landscapes", [
        "garching/garching-gl1.png", "garching/garching-gl2.png", "garching/garching-gl3.png",
        "garching/garching-gl4.png", "garching/garching-ground3.png",
        "grossmugl/grossmugl_leeberg_crop11.25_2048.png",
    ] + ["guereins/guereins%s.png" % i for i in "12345678b"]
      + ["hurricane/hurricane%s.png" % i for i in "123478b"]
      + ["mars/mars.png"]),
}

# SciPy's raccoon (face.dat: bz2-compressed 1024 x 768 RGB); its ascent.dat shows people.
SCIPY = ("python3-scipy", "usr/lib/python3/dist-packages/scipy/misc/face.dat", 1024, 768)

# Tux Paint's photo stamps (objects cut out on a transparent background): every PNG below the
# folder, less the folders and files below. Cartoon, symbol, people, toy, road sign, flag and
# most holiday folders hold drawings or figures; "_mirror" files are mirrored copies.
TUXPAINT = "tuxpaint-stamps-default"
TUXPAINT_ROOT = "usr/share/tuxpaint/stamps"
TUXPAINT_SKIP_FOLDERS = {"cartoon", "people", "toys", "symbols", "roadsigns", "flags", "monuments",
                         "hats", "easter", "hanukkah", "newyears"}
TUXPAINT_SKIP = {
    # drawings
    "animals/insects/bee.png", "animals/mammals/hedgehog.png", "animals/mammals/echidna.png",
    "clothes/button.png", "clothes/t_baseballcap.png", "clothes/t_glove.png", "clothes/t_jacket.png",
    "clothes/t_pants.png", "clothes/t_poloshirt.png", "clothes/t_scarf.png", "clothes/t_shirt.png",
    "clothes/t_sock.png", "clothes/t_tshirt.png", "food/pizza.png", "household/arttools/highlighter.png",
    "medical/tooth.png", "sports/rugby_goal_posts.png", "seasonal/christmas/bow.png",
    "seasonal/christmas/candy_cane.png", "seasonal/christmas/hard_candy.png", "seasonal/christmas/lamp.png",
    "seasonal/christmas/santahat.png", "seasonal/christmas/star.png", "seasonal/christmas/stocking.png",
    "seasonal/christmas/tree.png", "seasonal/christmas/xmas_tp_bulb.png",
    "seasonal/halloween/bat_left.png", "seasonal/halloween/blackcat.png", "seasonal/halloween/spider.png",
    # people, faces and figures
    "military/fireman240a.png", "military/paratrooper.png", "military/final-roll-call.png",
    "space/spacewalk.png", "seasonal/christmas/Santa.png", "seasonal/christmas/German_Christmas_toy.png",
    "seasonal/halloween/ghost.png", "seasonal/halloween/jackolantern_mean.png",
    "seasonal/halloween/skull.png", "seasonal/halloween/grave-i.png",  # a portrait on the stone
    # crews: a gunner in the turret, a racing driver, a balloon's basket; a toy duck's drawn face
    "military/vehicles/bradley.png", "military/vehicles/infantry-stryker.png", "vehicles/race/indycar.png",
    "vehicles/flight/balloon360.png", "household/rubberduck.png",
    # a sticker that may be a face; a car whose cut-out lost its body
    "vehicles/cycle/pink_tricycle.png", "vehicles/emergency/sedan_police.png",
}
# Stamps smaller than this on their short side hold too little for a detector window.
TUXPAINT_MIN_SIDE = 64

# GCompris: (resource file, folder in it, [names without .webp]).
GCOMPRIS = "gcompris-qt-data"
GCOMPRIS_RCC = "usr/share/gcompris-qt/rcc"
_ACT = "gcompris/src/activities/"
GCOMPRIS_PHOTOS = [
    # Animal photos of the colouring-in and exploring activities.
    ("erase", _ACT + "erase/resource", (
        "alpaca bee butterfly calf camels caterpillar chamaeleon cheetah crab dolphin flying_fox gibbon "
        "giraffe goat gorilla gosling heron horse kingfisher kitten long_nosed_monkey macaque meerkats "
        "northern_harrier nubian_ibex penguin pika red_panda rhinoceros spoonbills squirrel swans toucan").split()),
    ("explore_farm_animals", _ACT + "explore_farm_animals/resource/animals",
     "cat chicken cow dog duck horse owl pig sheep".split()),
    ("explore_world_animals", _ACT + "explore_world_animals/resource/animals", (
        "bison chameleon crocodile dragon giraffe hedgehog jaguar kangaroo koala lemur moose narwhal "
        "panda polar_bear scarlet_macaw").split()),
    # The sorting activity: letter blocks, fish, household objects, dams, solar panels, windmills,
    # tools. Its monuments, like those of the exploring and spot-the-detail activities, are left
    # out: tourist sites, where enlarged crops found visitors a few pixels tall in photos that
    # looked empty on a contact sheet (Chambord, the pyramids, the Eiffel tower).
    ("categorization", _ACT + "categorization/resource/images/alphabets", ["alphabets"]),
    ("categorization", _ACT + "categorization/resource/images/numbers", ["numbers"]),
    ("categorization", _ACT + "categorization/resource/images/fishes", ["fish%d" % i for i in range(1, 29)]),
    ("categorization", _ACT + "categorization/resource/images/others", (
        "baseball blackslate bucket buffetset bulb chair cup erasers igloo knife pan pencil pillow plate "
        "spoons volleyball weighingMachine").split()),
    # geothermal: bathers in the lagoon; solar3: a fair stand; windmill4: visitors by the fence.
    ("categorization", _ACT + "categorization/resource/images/renewable", (
        "dam1 dam2 dam3 dam4 dam5 solar1 solar2 solar4 solar5 solar6 solar7 solar8 windmill windmill1 "
        "windmill2 windmill3 windmill5 windmill6 windmill7 windmill8 windmill9 windmill11 "
        "windmill12 windmill13 windmill14 windmill15").split()),
    ("categorization", _ACT + "categorization/resource/images/tools", (
        "cuttingTool hammer1 hammer2 hammer3 hammer4 hammer5 hammer6 hammer7 hammer8 hammer9 "
        "measuringTape1 measuringTape2 measuringTape3 measuringTape4 measuringTape5 measuringTape6 "
        "multimeter1 multimeter2 multimeter3 nailCutter plier1 plier2 plier3 plier4 scissors1 scissors2 "
        "scissors3 scissors4 screwDriver screwDriver1 screwDriver2 screwDriver3 sickle sideCutter1 spray "
        "tweezer tweezer1 wrench wrench1").split()),
    # Underwater backgrounds of the fish game (its fish are drawn sprites).
    ("clickgame", _ACT + "clickgame/resource", ["sea%d" % i for i in range(1, 7)]),
]


def log(msg):
    collect.log(msg)


# --- reading packages ----------------------------------------------------------------------------

def flat(path):
    """A file name for a path inside a package: folders joined by '_', no extension."""
    return re.sub(r"[^A-Za-z0-9._-]", "_", os.path.splitext(path)[0].replace("/", "_"))


def tuxpaint_wanted(sub, size):
    """Whether the stamp at sub (below TUXPAINT_ROOT) of size (w, h) or None is collected."""
    parts = sub.split("/")
    if not sub.endswith(".png") or "_mirror" in parts[-1] or sub in TUXPAINT_SKIP:
        return False
    if any(p in TUXPAINT_SKIP_FOLDERS for p in parts[:-1]):
        return False
    return size is not None and min(size) >= TUXPAINT_MIN_SIDE


def png_size(head):
    """(width, height) of a PNG from its first 24 bytes, else None."""
    return collect.image_size(head[:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


def deb_listing(cache, pkg):
    """{path: (width, height) or None} of the regular files (paths relative to /) of a package,
    with the size of every PNG: from the disk when the package is installed, else from its .deb,
    whose listing is kept next to it (<deb>.files) so that a second run need not unpack it. None
    when the package cannot be had."""
    if collect.installed(pkg):
        r = subprocess.run(["dpkg-query", "-L", pkg], capture_output=True, text=True)
        out = {}
        for p in sorted(r.stdout.splitlines()):
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, "rb") as f:
                    out[p.lstrip("/")] = png_size(f.read(24))
        return out
    deb = more_debian.deb_archive(cache, pkg)
    if deb is None:
        return None
    store = deb + ".files"
    if not os.path.exists(store):
        lines = []
        proc = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
        try:
            with tarfile.open(fileobj=proc.stdout, mode="r|") as tar:
                for member in tar:
                    if member.isfile():
                        name = member.name[2:] if member.name.startswith("./") else member.name
                        size = png_size(tar.extractfile(member).read(24))
                        lines.append("%s\t%s\n" % (name, "%d %d" % size if size else ""))
        except tarfile.TarError as e:
            log("cannot list %s: %s" % (deb, e))
            lines = None
        finally:
            proc.stdout.close()
            proc.wait()
        if lines is None or proc.returncode != 0:
            log("dpkg-deb cannot read %s" % deb)
            return None
        collect.write_atomic(store, "".join(sorted(lines)).encode("utf-8"))
    out = {}
    with open(store, encoding="utf-8") as f:
        for line in f:
            name, _, size = line.rstrip("\n").partition("\t")
            out[name] = tuple(int(v) for v in size.split()) if size else None
    return out


def rcc_files(data):
    """{path: bytes} of the files in a Qt resource file (versions 1 to 3; zlib-compressed entries
    are unpacked, others taken as stored). Raises ValueError on a file that is not one."""
    try:
        if data[:4] != b"qres":
            raise ValueError("not a Qt resource file")
        version, tree, payload, names = struct.unpack(">IIII", data[4:20])
        if version not in (1, 2, 3):
            raise ValueError("Qt resource version %d" % version)
        node = 14 if version == 1 else 22
        count = (len(data) - tree) // node if tree < len(data) else 0

        def name(off):
            n, = struct.unpack(">H", data[names + off:names + off + 2])
            raw = data[names + off + 6:names + off + 6 + 2 * n]
            if len(raw) != 2 * n:
                raise ValueError("name past the end")
            return raw.decode("utf-16-be")

        out = {}
        todo = [(0, "")]
        seen = set()
        while todo:
            i, prefix = todo.pop()
            if i in seen or i >= count:
                raise ValueError("bad resource tree")
            seen.add(i)
            p = tree + i * node
            noff, flags = struct.unpack(">IH", data[p:p + 6])
            path = "%s/%s" % (prefix, name(noff)) if i else ""
            if flags & 2:  # a folder: its children are consecutive nodes
                n, first = struct.unpack(">II", data[p + 6:p + 14])
                if first + n > count:
                    raise ValueError("bad resource tree")
                todo += [(c, path) for c in range(first, first + n)]
                continue
            off, = struct.unpack(">I", data[p + 10:p + 14])
            n, = struct.unpack(">I", data[payload + off:payload + off + 4])
            blob = data[payload + off + 4:payload + off + 4 + n]
            if len(blob) != n:
                raise ValueError("entry past the end")
            if flags & 1:  # zlib, after a four-byte size
                blob = zlib.decompress(blob[4:])
            elif flags & 4:
                continue  # zstd: not used by the files read here
            out[path.lstrip("/")] = blob
        return out
    except (struct.error, UnicodeDecodeError, zlib.error) as e:
        raise ValueError("damaged Qt resource file: %s" % e)


def scipy_face_ppm(data, width, height):
    """SciPy's face.dat (bz2 of raw RGB) as a PPM."""
    try:
        raw = bz2.decompress(data)
    except (OSError, EOFError, ValueError) as e:
        raise ValueError("face.dat: %s" % e)
    if len(raw) != width * height * 3:
        raise ValueError("face.dat holds %d bytes, not %d" % (len(raw), width * height * 3))
    return b"P6\n%d %d\n255\n" % (width, height) + raw


# --- the candidates ------------------------------------------------------------------------------

def rel_of(pkg, name):
    return "negatives/%s/%s.jpg" % (pkg, name)


def candidates(cache):
    """[(rel, package, reader)] in a fixed order; reader() gives (bytes, ImageMagick format) of
    the photo or raises ValueError. Packages are only read for photos the cache lacks."""
    def missing(rel):
        return not os.path.exists(os.path.join(cache, rel))

    out = []
    for pkg, (folder, names) in FILES.items():
        if collect.reserved(pkg):
            continue
        rels = [rel_of(pkg, flat(n)) for n in names]
        paths = ["%s/%s" % (folder, n) for n in names]
        todo = [p for p, r in zip(paths, rels) if missing(r)]
        files = more_debian.package_files(cache, pkg, todo) if todo else {}
        for rel, p in zip(rels, paths):
            out.append((rel, pkg, reader(files.get(p), "png" if p.endswith(".png") else "jpeg", pkg, p)))

    pkg, path, w, h = SCIPY
    rel = rel_of(pkg, "face")
    data = more_debian.package_files(cache, pkg, [path]).get(path) if missing(rel) else None
    out.append((rel, pkg, reader(data, "ppm", pkg, path, lambda d: scipy_face_ppm(d, w, h))))

    out += tuxpaint_candidates(cache, missing)
    out += gcompris_candidates(cache, missing)
    return out


def reader(data, fmt, pkg, path, decode=None):
    """A reader of the photo in data (None: the package lacks it)."""
    def read():
        if data is None:
            raise ValueError("%s has no %s" % (pkg, path))
        return (decode(data) if decode else data), fmt
    return read


def tuxpaint_candidates(cache, missing):
    listing = deb_listing(cache, TUXPAINT)
    if listing is None:
        log("%s missing; skipped" % TUXPAINT)
        return []
    root = TUXPAINT_ROOT + "/"
    subs = [p[len(root):] for p in sorted(listing) if p.startswith(root) and tuxpaint_wanted(p[len(root):], listing[p])]
    rels = [rel_of(TUXPAINT, flat(s)) for s in subs]
    todo = [root + s for s, r in zip(subs, rels) if missing(r)]
    files = more_debian.package_files(cache, TUXPAINT, todo) if todo else {}
    return [(r, TUXPAINT, reader(files.get(root + s), "png", TUXPAINT, root + s)) for s, r in zip(subs, rels)]


def gcompris_candidates(cache, missing):
    wanted = [(rcc, "%s/%s.webp" % (folder, n)) for rcc, folder, names in GCOMPRIS_PHOTOS for n in names]
    rels = [rel_of(GCOMPRIS, "%s_%s" % (rcc, flat(p.rsplit("/", 1)[-1]))) for rcc, p in wanted]
    todo = sorted({rcc for (rcc, _), r in zip(wanted, rels) if missing(r)})
    paths = {rcc: "%s/%s.rcc" % (GCOMPRIS_RCC, rcc) for rcc in todo}
    archives = more_debian.package_files(cache, GCOMPRIS, sorted(paths.values())) if todo else {}
    contents = {}
    for rcc in todo:
        data = archives.get(paths[rcc])
        try:
            contents[rcc] = rcc_files(data) if data is not None else {}
        except ValueError as e:
            log("%s %s: %s; skipped" % (GCOMPRIS, paths[rcc], e))
            contents[rcc] = {}
    return [(r, GCOMPRIS, reader(contents.get(rcc, {}).get(p), "webp", GCOMPRIS, "%s.rcc:%s" % (rcc, p)))
            for (rcc, p), r in zip(wanted, rels)]


# --- collecting ----------------------------------------------------------------------------------

def write_photo(cache, rel, reader):
    """Makes <cache>/rel (JPEG, at most NEGATIVE_MAX_SIDE a side) unless it is there; True when the
    photo is in the cache afterwards."""
    dst = os.path.join(cache, rel)
    if os.path.exists(dst):
        return True
    try:
        data, fmt = reader()
    except ValueError as e:
        log("%s: %s; skipped" % (rel, e))
        return False
    return collect.convert_to_jpeg(rel, dst, collect.NEGATIVE_MAX_SIDE, data, fmt)


def admit(cache, m, found):
    """Adds the photos found [(rel, package)] as training negatives in their order, except those
    that cannot be read, that are a held-out photo, or that are the same photo as one the
    manifest holds already (or as an earlier one of found). Returns the paths left out."""
    known = {r[0] for r in m.rows}
    found = [f for f in found if f[0] not in known]
    others = [r[0] for r in m.rows if os.path.exists(os.path.join(cache, r[0]))]
    hashes = collect.cached_hashes(cache, others + [f[0] for f in found])
    heldout = [r[0] for r in m.rows if r[1] == "heldout"]
    seen = [r for r in others if r not in heldout]
    left_out = []
    for rel, pkg in found:
        h = hashes[rel]
        why = None
        if h is None:
            why = "cannot be read"
        else:
            same = [r for r in heldout if collect.same_photo(h, hashes.get(r))]
            if same:
                why = "the same photo as the held-out " + same[0]
            else:
                same = [r for r in seen if collect.same_photo(h, hashes[r])]
                if same:
                    why = "the same photo as " + same[0]
        if why:
            log("%s: %s; left out" % (rel, why))
            left_out.append(rel)
            continue
        m.add(rel, "train", "negative", pkg)
        seen.append(rel)
    return left_out


def collect_photo_negatives(cache, m):
    """Adds the photos above as training negatives (source: the Debian package)."""
    if shutil.which("convert") is None:
        log("ImageMagick's convert missing: photo negatives skipped")
        return
    found = [(rel, pkg) for rel, pkg, reader in candidates(cache) if write_photo(cache, rel, reader)]
    admit(cache, m, found)
