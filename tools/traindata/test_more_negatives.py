"""Tests of more_negatives.py: which stamps are taken, the Qt resource reader, and a collection
from packages faked on the spot (no network): rows, held-out and duplicate refusal, a damaged
file, and a second run that reuses the cache.

    python3 -m unittest test_more_negatives     (from tools/traindata; ctest runs it with label tools)
"""

import bz2
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from unittest import mock

import collect
import fakedeb
import more_debian
import more_negatives as mn


def rcc_bytes(entries, version=2):
    """A Qt resource file holding entries [(path, data, compress)] (paths a/b/c, one level of
    folders at most below the top one, as the tests need)."""
    tree = {}  # folder -> [(name, data, compress)] ; "" is the root
    for path, data, compress in entries:
        folder, _, name = path.rpartition("/")
        tree.setdefault(folder, []).append((name, data, compress))
        while folder:
            parent = folder.rpartition("/")[0]
            tree.setdefault(parent, [])
            folder = parent
    names, payload, nodes = b"", b"", []

    def name_off(n):
        nonlocal names
        off = len(names)
        enc = n.encode("utf-16-be")
        names += struct.pack(">HI", len(n), 0) + enc
        return off

    node_size = 14 if version == 1 else 22
    pad = b"" if version == 1 else b"\0" * 8
    # Breadth first: every folder's children are consecutive nodes.
    order = [("", "")]
    index = 0
    nodes.append(None)
    while index < len(order):
        folder, label = order[index]
        subs = sorted(f for f in tree if f and f.rpartition("/")[0] == folder)
        files = tree.get(folder, [])
        first = len(nodes)
        for s in subs:
            nodes.append(None)
            order.append((s, s.rpartition("/")[2]))
        for name, data, compress in files:
            blob = struct.pack(">I", len(data)) + zlib.compress(data) if compress else data
            nodes.append(struct.pack(">IHHHI", name_off(name), 1 if compress else 0, 0, 0, len(payload)) + pad)
            payload += struct.pack(">I", len(blob)) + blob
        count = len(subs) + len(files)
        nodes[order.index((folder, label))] = struct.pack(">IHII", name_off(label) if folder else 0, 2, count, first) + pad
        index += 1
    tree_bytes = b"".join(nodes)
    assert all(len(n) == node_size for n in nodes)
    head = 4 + 4 * 4
    tree_off = head
    payload_off = tree_off + len(tree_bytes)
    names_off = payload_off + len(payload)
    return b"qres" + struct.pack(">IIII", version, tree_off, payload_off, names_off) + tree_bytes + payload + names


class StampRules(unittest.TestCase):
    def test_which_stamps_are_taken(self):
        big = (200, 150)
        cases = [
            ("animals/birds/owl.png", big, True),
            ("food/fruit/apple_red.png", (64, 300), True),
            ("food/fruit/apple_red.png", (63, 300), False),            # too small
            ("food/fruit/apple_red.png", None, False),                 # size unknown: not a PNG
            ("food/fruit/apple_red.svg", big, False),
            ("animals/birds/cartoon/owl.png", big, False),             # drawings
            ("animals/mammals/bears/toys/edward_bear.png", big, False),
            ("people/body_parts/hand.png", big, False),
            ("town/roadsigns/stop.png", big, False),
            ("clothes/hats/tophat.png", big, False),
            ("household/tools/measuring_tape_mirror.png", big, False),  # mirrored copy
            ("space/spacewalk.png", big, False),                        # an astronaut
            ("seasonal/halloween/grave-i.png", big, False),             # a portrait on the stone
            ("seasonal/halloween/grave-a.png", big, True),
            ("vehicles/race/indycar.png", big, False),                  # a driver
            ("vehicles/auto/beetle.png", big, True),
        ]
        for sub, size, want in cases:
            with self.subTest(sub=sub, size=size):
                self.assertEqual(mn.tuxpaint_wanted(sub, size), want)

    def test_names_in_the_package_become_distinct_cache_paths(self):
        self.assertEqual(mn.flat("guereins/guereins1.png"), "guereins_guereins1")
        self.assertEqual(mn.flat("a b/c'd.jpg"), "a_b_c_d")
        rels = [mn.rel_of(pkg, mn.flat(n)) for pkg, (_, names) in mn.FILES.items() for n in names]
        self.assertEqual(len(rels), len(set(rels)))


class QtResources(unittest.TestCase):
    def test_reads_stored_and_compressed_files(self):
        for version in (1, 2, 3):
            with self.subTest(version=version):
                data = rcc_bytes([("top/sub/a.webp", b"AAAA" * 50, True), ("top/b.png", b"BB", False),
                                  ("top/sub/c.png", b"", False)], version)
                self.assertEqual(mn.rcc_files(data), {"top/sub/a.webp": b"AAAA" * 50, "top/b.png": b"BB",
                                                      "top/sub/c.png": b""})

    def test_damaged_files_raise_value_error(self):
        good = rcc_bytes([("top/sub/a.webp", b"AAAA" * 50, True), ("top/b.png", b"BB", False)])
        tree_off = struct.unpack(">I", good[8:12])[0]
        loop = bytearray(good)
        # The root's first child points back at the root: a cycle.
        struct.pack_into(">I", loop, tree_off + 10, 0)
        bad_zlib = good.replace(zlib.compress(b"AAAA" * 50), b"\x78\x9c" + b"\xff" * 10)
        cases = {
            "not a resource file": b"PK\x03\x04" + good[4:],
            "unknown version": good[:4] + struct.pack(">I", 9) + good[8:],
            "cut short": good[:len(good) - 30],
            "header only": good[:12],
            "a cycle": bytes(loop),
            "bad zlib": bad_zlib,
        }
        for what, data in cases.items():
            with self.subTest(what=what):
                with self.assertRaises(ValueError):
                    mn.rcc_files(data)


class ScipyFace(unittest.TestCase):
    def test_raw_rgb_becomes_a_ppm(self):
        raw = bytes(range(2 * 3 * 3))
        self.assertEqual(mn.scipy_face_ppm(bz2.compress(raw), 3, 2), b"P6\n3 2\n255\n" + raw)
        with self.assertRaises(ValueError):
            mn.scipy_face_ppm(bz2.compress(raw), 4, 2)  # wrong size
        with self.assertRaises(ValueError):
            mn.scipy_face_ppm(b"not bz2", 3, 2)


@unittest.skipIf(shutil.which("dpkg-deb") is None, "dpkg-deb is missing")
class Listing(unittest.TestCase):
    def test_listing_of_a_deb_with_png_sizes_is_kept_next_to_it(self):
        cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, cache)
        deb = fakedeb.build_deb(cache, "lumetrix-demo-neg",
                                {"usr/share/demo/a.png": collect.png_bytes(70, 5, 1, [b"\0" * 70] * 5),
                                 "usr/share/demo/b.txt": b"text"},
                                os.path.join(cache, "debs", "lumetrix-demo-neg_1_all.deb"))
        want = {"usr/share/demo/a.png": (70, 5), "usr/share/demo/b.txt": None}
        self.assertEqual(mn.deb_listing(cache, "lumetrix-demo-neg"), want)
        self.assertTrue(os.path.exists(deb + ".files"))
        # The second call reads the kept listing, not the archive.
        with open(deb + ".files", "a", encoding="utf-8") as f:
            f.write("usr/share/demo/kept.png\t1 2\n")
        self.assertEqual(mn.deb_listing(cache, "lumetrix-demo-neg"), dict(want, **{"usr/share/demo/kept.png": (1, 2)}))


def convert(args, data=None):
    return subprocess.run(["convert"] + args, input=data, capture_output=True, check=True).stdout


@unittest.skipIf(shutil.which("convert") is None, "ImageMagick's convert is missing")
class Collecting(unittest.TestCase):
    """A collection from three fake packages served from memory."""

    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)
        # Photos that differ in their coarse structure (the difference hash sees 17 x 16 pixels).
        photo = {
            "wide": convert(["-size", "1000x2000", "-seed", "1", "plasma:", "png:-"]),
            "plasma": convert(["-size", "300x200", "-seed", "7", "plasma:", "jpeg:-"]),
            "stripes": convert(["-size", "200x200", "-seed", "3", "plasma:", "png:-"]),
            "checks": convert(["-size", "240x160", "-seed", "5", "plasma:", "webp:-"]),
        }
        self.photo = photo
        # The held-out photo and an older training photo, already in the cache and the manifest.
        with open(os.path.join(self.cache, "heldout.jpg"), "wb") as f:
            f.write(convert(["jpeg:-", "-resize", "50%", "-quality", "70", "jpeg:-"], photo["plasma"]))  # a smaller copy
        with open(os.path.join(self.cache, "old.png"), "wb") as f:
            f.write(photo["stripes"])
        self.m = collect.Manifest()
        self.m.add("heldout.jpg", "heldout", "negative", "somewhere")
        self.m.add("old.png", "train", "negative", "elsewhere")
        self.files = {
            ("pkg-a", "usr/share/a/wide.png"): photo["wide"],
            ("pkg-a", "usr/share/a/copy.jpg"): photo["plasma"],
            ("pkg-a", "usr/share/a/broken.jpg"): b"\xff\xd8\xff\xe0 not a JPEG",
            ("pkg-a", "usr/share/a/again.png"): photo["stripes"],
            (mn.TUXPAINT, mn.TUXPAINT_ROOT + "/animals/owl.png"): convert(
                ["-size", "100x120", "xc:none", "-fill", "brown", "-draw", "circle 50,60 50,20", "png:-"]),
            (mn.GCOMPRIS, mn.GCOMPRIS_RCC + "/erase.rcc"): rcc_bytes(
                [("gcompris/erase/checks.webp", photo["checks"], False)]),
        }
        self.listing = {mn.TUXPAINT_ROOT + "/animals/owl.png": (100, 120),
                        mn.TUXPAINT_ROOT + "/animals/cartoon/owl.png": (100, 120),
                        mn.TUXPAINT_ROOT + "/animals/tiny.png": (20, 20)}
        self.reads = []
        patches = [
            mock.patch.object(mn, "FILES", {"pkg-a": ("usr/share/a", ["wide.png", "copy.jpg", "broken.jpg",
                                                                      "again.png", "missing.jpg"])}),
            mock.patch.object(mn, "SCIPY", ("pkg-s", "usr/share/s/face.dat", 4, 3)),
            mock.patch.object(mn, "GCOMPRIS_PHOTOS", [("erase", "gcompris/erase", ["checks", "gone"])]),
            mock.patch.object(mn, "deb_listing", lambda cache, pkg: self.listing),
            mock.patch.object(more_debian, "package_files", self.package_files),
        ]
        self.files[("pkg-s", "usr/share/s/face.dat")] = bz2.compress(bytes((i * 97) % 256 for i in range(36)))
        for p in patches:
            p.start()
            self.addCleanup(p.stop)

    def package_files(self, cache, pkg, paths):
        self.reads.append((pkg, tuple(paths)))
        return {p: self.files[(pkg, p)] for p in paths if (pkg, p) in self.files}

    def new_rows(self, m):
        return [r for r in m.rows if r[0] not in ("heldout.jpg", "old.png")]

    def test_first_run_and_a_second_run_over_the_cache(self):
        with mock.patch.object(collect, "log") as log:
            mn.collect_photo_negatives(self.cache, self.m)
        logged = " ".join(c.args[0] for c in log.call_args_list)
        rows = self.new_rows(self.m)
        self.assertEqual([r[0] for r in rows], [
            "negatives/pkg-a/wide.jpg", "negatives/pkg-s/face.jpg",
            "negatives/%s/animals_owl.jpg" % mn.TUXPAINT, "negatives/%s/erase_checks.jpg" % mn.GCOMPRIS])
        self.assertEqual({(r[1], r[2], r[4]) for r in rows}, {("train", "negative", ())})
        self.assertEqual([r[3] for r in rows], ["pkg-a", "pkg-s", mn.TUXPAINT, mn.GCOMPRIS])
        # Refused: the held-out photo at another size, a copy of a training photo, a damaged
        # file, files the packages lack.
        self.assertIn("copy.jpg: the same photo as the held-out heldout.jpg", logged)
        self.assertIn("again.jpg: the same photo as old.png", logged)
        self.assertIn("cannot convert", logged)
        self.assertIn("pkg-a has no usr/share/a/missing.jpg", logged)
        self.assertIn("erase.rcc:gcompris/erase/gone.webp", logged)
        self.assertFalse(os.path.exists(os.path.join(self.cache, "negatives/pkg-a/broken.jpg")))
        # Scaled to at most NEGATIVE_MAX_SIDE a side; transparency flattened.
        size = convert([os.path.join(self.cache, "negatives/pkg-a/wide.jpg"), "-format", "%w %h", "info:"])
        self.assertEqual(size, b"640 1280")
        self.assertEqual(convert([os.path.join(self.cache, rows[2][0]), "-format", "%[channels]", "info:"]), b"srgb")

        # A second run reads no package for the photos in the cache and writes nothing.
        before = {d + "/" + f: os.stat(os.path.join(d, f)).st_mtime_ns
                  for d, _, fs in os.walk(self.cache) for f in fs}
        self.reads.clear()
        m2 = collect.Manifest()
        m2.add("heldout.jpg", "heldout", "negative", "somewhere")
        m2.add("old.png", "train", "negative", "elsewhere")
        with mock.patch.object(collect, "log"):
            mn.collect_photo_negatives(self.cache, m2)
        self.assertEqual(m2.rows, self.m.rows)
        after = {d + "/" + f: os.stat(os.path.join(d, f)).st_mtime_ns for d, _, fs in os.walk(self.cache) for f in fs}
        self.assertEqual(after, before)
        # Only the photos that never made it into the cache are looked for again.
        wanted = {p for _, paths in self.reads for p in paths}
        self.assertEqual(wanted, {"usr/share/a/broken.jpg", "usr/share/a/missing.jpg", mn.GCOMPRIS_RCC + "/erase.rcc"})

    def test_a_conversion_cut_short_is_not_taken_for_a_finished_photo(self):
        with mock.patch.object(collect, "log"), \
                mock.patch.object(subprocess, "run", side_effect=KeyboardInterrupt):
            with self.assertRaises(KeyboardInterrupt):
                mn.collect_photo_negatives(self.cache, self.m)
        self.assertEqual(self.new_rows(self.m), [])
        # A stale temporary file from an interrupted run does not count either.
        tmp = os.path.join(self.cache, "negatives/pkg-a/wide.jpg.tmp.jpg")
        os.makedirs(os.path.dirname(tmp), exist_ok=True)
        with open(tmp, "wb") as f:
            f.write(b"\xff\xd8half")
        with mock.patch.object(collect, "log"):
            mn.collect_photo_negatives(self.cache, self.m)
        self.assertIn("negatives/pkg-a/wide.jpg", [r[0] for r in self.m.rows])
        self.assertEqual(convert([os.path.join(self.cache, "negatives/pkg-a/wide.jpg"), "-format", "%w", "info:"]),
                         b"640")


if __name__ == "__main__":
    unittest.main()
