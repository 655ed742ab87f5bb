"""Tests of split3.py: the three-way split keeps training rows, turns held-out rows into tuning
rows, refuses test photos that are not new, and never lets a photo change split."""
import os
import shutil
import subprocess
import tempfile
import unittest
from unittest import mock

import collect
import fakedeb
import split3

ROWS = [
    ("a.jpg", "train", "faces", "src", "1 1 9 9"),
    ("b.jpg", "train", "negative", "src", ""),
    ("h.jpg", "heldout", "faces", "npm:x@1", "2 2 8 8"),
    ("n.jpg", "heldout", "negative", "src", ""),
]
FAR = (1 << 256) - 1  # 256 bits away from a hash of 0


class ThreeWay(unittest.TestCase):
    def test_train_stays_heldout_becomes_tune_new_photos_are_test(self):
        hashes = {"a.jpg": 0, "b.jpg": 0, "h.jpg": 0, "n.jpg": 0, "t.jpg": FAR}
        out, refused = split3.three_way(ROWS, [("t.jpg", "pkg", "faces", [(1, 2, 3, 4)])], hashes)
        self.assertEqual(refused, [])
        self.assertEqual([(r[0], r[1]) for r in out],
                         [("a.jpg", "train"), ("b.jpg", "train"), ("h.jpg", "tune"), ("n.jpg", "tune"),
                          ("t.jpg", "test")])
        self.assertEqual(out[2], ("h.jpg", "tune", "faces", "npm:x@1", "2 2 8 8"))  # boxes kept
        self.assertEqual(out[4], ("t.jpg", "test", "faces", "pkg", "1 2 3 4"))

    def test_refuses_test_photos_that_are_not_new(self):
        # Within SAME_PHOTO_BITS of a training photo, of a tuning photo, already a row, unreadable.
        near = (1 << collect.SAME_PHOTO_BITS) - 1
        alternate, upper = int("01" * 128, 2), ((1 << 128) - 1) << 128  # 128 bits from 0 and each other
        hashes = {"a.jpg": 0, "b.jpg": alternate, "h.jpg": upper, "n.jpg": alternate,
                  "near-train.jpg": near, "near-tune.jpg": upper ^ 1, "none.jpg": None}
        tests = [(rel, "pkg", "negative", []) for rel in ("near-train.jpg", "near-tune.jpg", "h.jpg", "none.jpg")]
        out, refused = split3.three_way(ROWS, tests, hashes)
        self.assertEqual([r[0] for r in refused], ["near-train.jpg", "near-tune.jpg", "h.jpg", "none.jpg"])
        self.assertIn("a.jpg", refused[0][1])
        self.assertIn("h.jpg", refused[1][1])
        self.assertEqual([r[1] for r in out], ["train", "train", "tune", "tune"])

    def test_a_split_other_than_train_or_heldout_is_an_error(self):
        with self.assertRaises(ValueError):
            split3.three_way([("x.jpg", "test", "faces", "s", "")], [], {})

    def test_test_boxes_are_inside_their_photos_and_not_empty(self):
        for rcc, member, name, kind, boxes in split3.TEST_PHOTOS:
            self.assertEqual(kind == "faces", bool(boxes), name)
            for l, t, r, b in boxes:
                self.assertTrue(0 <= l < r <= 1024 and 0 <= t < b <= 1024, name)


class Write(unittest.TestCase):
    def test_a_photo_never_changes_split_against_an_earlier_run(self):
        with tempfile.TemporaryDirectory() as cache:
            rows = [("a.jpg", "train", "faces", "s", "1 1 9 9"), ("t.jpg", "test", "negative", "s", "")]
            path = split3.write(cache, rows)
            self.assertEqual([r[:2] for r in collect.read_manifest(path)], [("a.jpg", "train"), ("t.jpg", "test")])
            before = open(path, encoding="utf-8").read()
            with self.assertRaises(split3.SplitChange):
                split3.write(cache, [("a.jpg", "train", "faces", "s", "1 1 9 9"), ("t.jpg", "tune", "negative", "s", "")])
            self.assertEqual(open(path, encoding="utf-8").read(), before)
            # New rows may be added.
            split3.write(cache, rows + [("u.jpg", "test", "negative", "s", "")])
            self.assertEqual(len(collect.read_manifest(path)), 3)
            self.assertTrue(os.path.basename(path) == split3.OUT_NAME)

    def test_another_name_leaves_the_default_manifest_alone_and_keeps_its_own_splits(self):
        with tempfile.TemporaryDirectory() as cache:
            rows = [("a.jpg", "train", "faces", "s", "1 1 9 9"), ("t.jpg", "test", "negative", "s", "")]
            path = split3.write(cache, rows, "manifest-split3-mine.tsv")
            self.assertEqual(os.path.basename(path), "manifest-split3-mine.tsv")
            self.assertFalse(os.path.exists(os.path.join(cache, split3.OUT_NAME)))
            with self.assertRaises(split3.SplitChange):
                split3.write(cache, [("a.jpg", "tune", "faces", "s", "1 1 9 9")], "manifest-split3-mine.tsv")
            # The default manifest is a file of its own: the same path may stand in another split there.
            split3.write(cache, [("a.jpg", "tune", "faces", "s", "1 1 9 9")])



@unittest.skipIf(shutil.which("dpkg-deb") is None or shutil.which("convert") is None, "dpkg-deb or convert missing")
class ScratchPhotos(unittest.TestCase):
    def test_costumes_are_read_out_of_the_package_once_and_missing_ones_skipped(self):
        with tempfile.TemporaryDirectory() as cache:
            gif = subprocess.run(["convert", "-size", "30x40", "xc:red", "gif:-"], capture_output=True, check=True).stdout
            fakedeb.build_deb(os.path.join(cache, "stage"), split3.SCRATCH, {split3.SCRATCH_PEOPLE + "one.gif": gif},
                              os.path.join(cache, "debs", "scratch_1_all.deb"))
            photos = [("one", [(1, 2, 11, 12)]), ("gone", [(0, 0, 5, 5)])]
            with mock.patch.object(split3, "SCRATCH_PHOTOS", photos), \
                    mock.patch.object(split3.collect, "installed", lambda pkg: False):
                got = split3.extract_scratch_photos(cache)
                self.assertEqual(got, [("test/scratch/one.jpg", "scratch", "faces", [(1, 2, 11, 12)])])
                self.assertEqual(subprocess.run(["identify", "-format", "%w %h", os.path.join(cache, got[0][0])],
                                                capture_output=True, text=True).stdout, "30 40")  # own size
                # A second run takes the photo from the cache and reads no package.
                os.remove(os.path.join(cache, "debs", "scratch_1_all.deb"))
                with mock.patch.object(split3.more_debian, "package_files", side_effect=AssertionError):
                    photos.pop()
                    self.assertEqual(split3.extract_scratch_photos(cache), got)

    def test_boxes_lie_inside_costumes_of_about_two_hundred_pixels(self):
        names = [n for n, _ in split3.SCRATCH_PHOTOS]
        self.assertEqual(len(names), len(set(names)))
        for name, boxes in split3.SCRATCH_PHOTOS:
            self.assertTrue(boxes, name)
            for l, t, r, b in boxes:
                self.assertTrue(0 <= l < r <= 240 and 0 <= t < b <= 240, name)


if __name__ == "__main__":
    unittest.main()
