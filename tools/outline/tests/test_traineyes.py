"""Tests of the training eyes' labeller (tools/outline/traineyes.py) on drawn video frames."""
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import traineyes as T  # noqa: E402
from test_closeeyes import drawn_face  # noqa: E402


def lids_opened(p, share):
    """The drawn face's points with each lid point moved towards its eye's corner line by 1 - share."""
    q = p.copy()
    for first in (39, 51):
        a, b = p[first], p[first + 6]
        for i in range(first + 1, first + 12):
            if i == first + 6:
                continue
            t = np.dot(p[i] - a, b - a) / np.dot(b - a, b - a)
            on = a + t * (b - a)
            q[i] = on + share * (p[i] - on)
    return q


class FrameLabelTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.img, self.p = drawn_face()
        os.makedirs(os.path.join(self.cache, T.BLINKS))
        os.makedirs(os.path.join(self.cache, T.FRAMES))
        # A video of 60 frames, the same picture; the teacher's lids half shut at frame 15, at 0.8 at 30.
        self.blink = os.path.join(self.cache, "blink.tsv")
        with open(self.blink, "w", encoding="utf-8") as f:
            for n in range(60):
                share = 0.5 if n == 15 else 0.8 if n == 30 else 1.0
                f.write(self.row("%s%05d.jpg" % (T.BLINKS, n), "train", lids_opened(self.p, share)))
                self.save("%s%05d.jpg" % (T.BLINKS, n), self.img)

    def tearDown(self):
        shutil.rmtree(self.cache)

    def save(self, path, img):
        Image.fromarray(img.clip(0, 255).astype(np.uint8)).save(os.path.join(self.cache, path), quality=95)

    @staticmethod
    def row(path, split, p):
        return "\t".join([path, split, "drawn", "g", "0 0 120 80", "0 0 0", " ".join("%.3f" % v for v in p.ravel()),
                          ""]) + "\n"

    def points(self, frames):
        path = os.path.join(self.cache, "points.tsv")
        with open(path, "w", encoding="utf-8") as f:
            for n, split in frames:
                f.write(self.row("%s%05d.jpg" % (T.FRAMES, n), split, self.p))
                self.save("%s%05d.jpg" % (T.FRAMES, n), self.img)
        return path

    def test_each_frame_takes_its_blink_frames_label(self):
        # The point set's frame N is the video's frame 15 (N - 1): 2 -> 15 shut, 3 -> 30 half, 4 -> 45 open;
        # frames of other splits are not labelled.
        got = T.frame_labels(self.points([(2, "train"), (3, "train"), (4, "train"), (1, "tune")]), self.blink,
                             self.cache)
        self.assertEqual([(os.path.basename(p), label, os.path.basename(twin)) for p, label, twin, _ in got],
                         [("00002.jpg", "shut", "00015.jpg"), ("00003.jpg", "half", "00030.jpg"),
                          ("00004.jpg", "open", "00045.jpg")])

    def test_a_frame_not_its_blink_frames_picture_or_without_one_is_refused(self):
        points = self.points([(2, "train")])
        self.save(T.FRAMES + "00002.jpg", 255 - self.img)
        with self.assertRaisesRegex(ValueError, "not the picture"):
            T.frame_labels(points, self.blink, self.cache)
        with self.assertRaisesRegex(ValueError, "no dip"):
            T.frame_labels(self.points([(6, "train")]), self.blink, self.cache)


if __name__ == '__main__':
    unittest.main()
