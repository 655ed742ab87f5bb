"""Tests of heldout.py: the checks every new training photo passes against the held-out split.

    python3 -m unittest test_heldout        (from tools/traindata; ctest runs it with label tools)
"""

import os
import shutil
import subprocess
import tempfile
import unittest
import unittest.mock

import collect
import heldout


@unittest.skipIf(shutil.which("convert") is None or heldout.opencv_python() is None,
                 "needs ImageMagick's convert, numpy and OpenCV")
class Admission(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)

    def convert(self, rel, *args):
        subprocess.run(["convert"] + [a.replace("@/", self.cache + "/") for a in args] + [os.path.join(self.cache, rel)],
                       check=True, capture_output=True)
        return rel

    def scene(self, rel, seed):
        return self.convert(rel, "-seed", str(seed), "-size", "400x300", "xc:grey", "+noise", "Random",
                            "-blur", "0x4", "-colorspace", "Gray", "-normalize")

    def no_search(self):
        """Makes a search fail the test: results must come from the cache."""
        def searched(photos, faces):
            raise AssertionError("searched again: %r" % photos)
        patch = unittest.mock.patch.object(heldout, "search", searched)
        patch.start()
        self.addCleanup(patch.stop)

    def test_new_photos_that_show_a_held_out_photo_or_face_are_left_out(self):
        held = self.scene("held.png", 1)
        box = (150, 100, 230, 180)
        self.scene("other.png", 2)
        resized = self.convert("resized.jpg", "@/held.png", "-resize", "70%", "-quality", "80")
        # The held-out face, shrunk to 55 pixels, pasted into an unrelated scene (a collage).
        collage = self.convert("collage.png", "@/other.png", "(", "@/held.png", "-crop", "80x80+150+100", "+repage",
                               "-resize", "55x55", ")", "-geometry", "+300+40", "-composite")
        fresh = self.scene("fresh.png", 3)
        with open(os.path.join(self.cache, "broken.jpg"), "wb") as f:
            f.write(b"\xff\xd8 not a photo")
        m = collect.Manifest()
        m.add(held, "heldout", "faces", "p", [box])
        m.add("trained.png", "train", "negative", "p")
        candidates = [(c, "npm:q@1") for c in (resized, collage, fresh, "broken.jpg", "trained.png")]
        left_out = heldout.admit(self.cache, m, candidates)
        self.assertEqual(left_out, [resized, collage, "broken.jpg"])
        self.assertEqual(m.rows[2:], [(fresh, "train", "unlabelled", "npm:q@1", ())])

        # A second run reads the searches' results back instead of searching again ...
        self.no_search()
        self.assertEqual(heldout.cached_search(self.cache, [collage, fresh], heldout.heldout_faces(self.cache, m)),
                         {collage: ((held, unittest.mock.ANY), unittest.mock.ANY), fresh: (False, False)})
        # ... until the held-out faces change.
        m.rows[0] = (held, "heldout", "faces", "p", [box, (10, 10, 60, 60)])
        with self.assertRaises(AssertionError):
            heldout.cached_search(self.cache, [fresh], heldout.heldout_faces(self.cache, m))

    def test_a_copy_or_a_pasted_face_of_a_held_out_photo_is_left_out_and_each_search_finds_its_own(self):
        def path(name):
            return os.path.join(self.cache, name)

        def run(*cmd):
            subprocess.run(cmd, check=True, capture_output=True)

        def paste(name, *how):
            run("convert", "-size", "800x600", "-seed", "2", "plasma:", "(", path("held.png"), "-crop", "265x321+300+100",
                "+repage", *how, ")", "-geometry", "+300+100", "-composite", "-quality", "80", path(name))
            return name

        # The held-out photo: a detailed "face" (ImageMagick's wizard) on a plasma background.
        run("convert", "-size", "640x480", "-seed", "1", "plasma:", "wizard:", "-geometry", "+300+100",
            "-composite", path("held.png"))
        box = (300, 100, 300 + 265, 100 + 321)
        # The same photo smaller, and its face pasted onto another background, as JPEG: at 45%, at
        # 15% (40 pixels wide: too few keypoints) and turned by 30 degrees (no upright copy).
        run("convert", path("held.png"), "-resize", "60%", "-quality", "80", path("smaller.jpg"))
        pasted = paste("pasted.jpg", "-resize", "45%")
        small = paste("small.jpg", "-resize", "15%")
        turned = paste("turned.jpg", "-background", "none", "-rotate", "30")
        # Another photo with another detailed object.
        run("convert", "-size", "800x600", "-seed", "3", "plasma:", "logo:", "-geometry", "+0+100", "-composite",
            "-quality", "80", path("other.jpg"))
        hashes = collect.cached_hashes(self.cache, ["held.png", pasted])
        self.assertFalse(collect.same_photo(hashes["held.png"], hashes[pasted]))  # only a search finds it

        m = collect.Manifest()
        m.add("held.png", "heldout", "faces", "p", [box])
        candidates = [(rel, "pkg") for rel in ("smaller.jpg", pasted, small, turned, "other.jpg")]
        self.assertEqual(heldout.admit(self.cache, m, candidates), ["smaller.jpg", pasted, small, turned])
        self.assertEqual(m.rows[1:], [("other.jpg", "train", "unlabelled", "pkg", ())])
        # The small face only by correlation, the turned one only by keypoints.
        self.no_search()
        found = heldout.cached_search(self.cache, [small, turned], heldout.heldout_faces(self.cache, m))
        self.assertEqual(found, {small: (("held.png", unittest.mock.ANY), False),
                                 turned: (False, ("held.png", unittest.mock.ANY))})
        self.assertGreaterEqual(found[turned][1][1], heldout.CROP_INLIERS)

    def test_the_three_way_splits_tune_and_test_photos_are_held_out_too(self):
        # Photos the three-way split holds for tuning and testing live outside the collection's
        # manifest: a training candidate must not copy them either.
        for folder in ("test/pkg", "tune/pkg"):
            os.makedirs(os.path.join(self.cache, folder))
        test = self.scene("test/pkg/group.png", 4)
        tune = self.scene("tune/pkg/portrait.png", 5)
        box = (150, 100, 230, 180)
        trained = self.scene("trained.png", 6)
        copy_of_test = self.convert("copy.jpg", "@/" + test, "-resize", "80%", "-quality", "85")
        face_of_tune = self.convert("collage.png", "@/" + trained, "(", "@/" + tune, "-crop", "80x80+150+100",
                                    "+repage", "-resize", "60x60", ")", "-geometry", "+20+30", "-composite")
        fresh = self.scene("fresh.png", 7)
        split3 = collect.Manifest()
        split3.rows = [(trained, "train", "negative", "p", ()), (test, "test", "faces", "p", [box]),
                       (tune, "tune", "faces", "p", [box])]
        split3.write(os.path.join(self.cache, heldout.SPLIT3_MANIFEST))
        m = collect.Manifest()
        m.add(trained, "train", "negative", "p")
        candidates = [(c, "npm:q@1") for c in (copy_of_test, face_of_tune, fresh)]
        self.assertEqual(heldout.admit(self.cache, m, candidates), [copy_of_test, face_of_tune])
        self.assertEqual(m.rows[1:], [(fresh, "train", "unlabelled", "npm:q@1", ())])

    def test_nothing_is_added_when_the_search_cannot_run(self):
        fresh = self.scene("fresh.png", 3)
        held = self.scene("held.png", 1)
        with open(os.path.join(self.cache, "gone.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n cut short")
        cases = [
            ("no numpy or OpenCV", [(held, [(150, 100, 230, 180)])], lambda photos, faces: None),
            # A held-out photo the search cannot read would be a face nobody looked for.
            ("a held-out photo cannot be read", [(held, [(150, 100, 230, 180)]), ("gone.png", [(5, 5, 60, 60)])], None),
        ]
        for name, rows, search in cases:
            with self.subTest(name):
                m = collect.Manifest()
                for rel, boxes in rows:
                    m.add(rel, "heldout", "faces", "p", boxes)
                with unittest.mock.patch.object(heldout, "search", search or heldout.search):
                    self.assertEqual(heldout.admit(self.cache, m, [(fresh, "npm:q@1")]), [fresh])
                self.assertEqual(len(m.rows), len(rows))


if __name__ == "__main__":
    unittest.main()
