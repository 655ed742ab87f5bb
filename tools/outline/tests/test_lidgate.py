"""Tests of the shut-eye gate's trainer (tools/outline/trainlidgate.py) on drawn eyes."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import closeeyes as C  # noqa: E402
import sideeyes as S  # noqa: E402
import trainlidgate as G  # noqa: E402
import trainrefine as tr  # noqa: E402
from test_closeeyes import drawn_face  # noqa: E402


def gray(img):
    return img.mean(axis=2)


class PullTest(unittest.TestCase):
    def test_only_the_gated_eye_closes(self):
        _, p = drawn_face(tilt=3.0)
        for shut in ([True, False], [False, True], [True, True]):
            q = G.pull(p, shut)
            for e in range(2):
                gap = tr.gap_share(q, tr.EYES[e])
                if shut[e]:
                    self.assertAlmostEqual(gap, 0.0, places=9)
                else:
                    self.assertGreater(gap, 0.3)
            moved = np.any(q != p, axis=1)
            self.assertFalse(moved[:39].any() or moved[63:].any(), "points outside the eyes moved")
            for corner in (39, 45, 51, 57):
                self.assertTrue((q[corner] == p[corner]).all(), "an eye corner moved")


class ThresholdTest(unittest.TestCase):
    def test_gates_at_most_the_allowed_share_of_open_eyes(self):
        rng = np.random.default_rng(1)
        # (open eyes, how many of them the threshold may gate): 0.5 % rounded down, ties at the edge.
        for scores, allowed in ((rng.normal(size=1000), 5), (rng.normal(size=199), 0),
                                (np.r_[np.zeros(990), np.ones(10)], 0), (np.r_[np.zeros(10), np.ones(990)], 4)):
            t = G.threshold_for(scores)
            self.assertLessEqual(int((scores >= t).sum()), allowed)
        # No lower threshold would do: the next open score down is gated at it.
        s = rng.normal(size=1000)
        t = G.threshold_for(s)
        self.assertEqual(int((s >= np.sort(s)[::-1][5]).sum()), 6)
        self.assertLess(t - np.sort(s)[::-1][5], 1e-6)


    def test_one_mans_easy_frames_do_not_loosen_the_cap_for_the_others(self):
        # 1,000 of the video man's open eyes scored low and 200 of other people's scored higher: over
        # all 1,200 the 0.5 % cap would let 6 of the 200 through (3 %); capped by group, at most 1 of
        # them and at most 5 of his are gated.
        rng = np.random.default_rng(2)
        his, others = rng.normal(-3, 1, size=1000), rng.normal(0, 1, size=200)
        scores = np.r_[his, others]
        paths = ["blink/franck/%05d.jpg" % i for i in range(1000)] + ["npm/more/x/%d.png" % i for i in range(200)]
        self.assertEqual(int((others >= G.threshold_for(scores)).sum()), 6)
        t = G.threshold_by_group(scores, paths)
        self.assertLessEqual(int((others >= t).sum()), 1)
        self.assertLessEqual(int((his >= t).sum()), 5)
        # The lower group's cap holds when it is the stricter one.
        t = G.threshold_by_group(np.r_[his + 10, others], paths)
        self.assertLessEqual(int((his + 10 >= t).sum()), 5)
        # Without any of his eyes it is the plain cap.
        self.assertEqual(G.threshold_by_group(others, paths[1000:]), G.threshold_for(others))


class PatchTest(unittest.TestCase):
    def test_patch_follows_the_eye_not_the_photo(self):
        img, p = drawn_face()
        g = gray(img)
        f = G.patch_features(g, p, 0)
        # Brighter, or turned a quarter round with its points: the same inputs; more contrasted: nearly.
        self.assertTrue(np.allclose(G.patch_features(g + 20, p, 0), f, atol=1e-9))
        self.assertTrue(np.allclose(G.patch_features(1.5 * g, p, 0)[:-5], f[:-5], atol=0.1))
        h = g.shape[0]
        turned = np.rot90(g, k=-1)  # clockwise: (x, y) -> (h - 1 - y, x)
        q = np.stack([h - 1 - p[:, 1], p[:, 0]], axis=1)
        self.assertTrue(np.allclose(G.patch_features(turned, q, 0), f, atol=1e-6))
        # The iris, drawn at the corners' middle, is the darkest sample, half way across.
        self.assertLess(abs(f[-4]), 0.26)

    def test_a_made_shut_eye_scores_apart_from_its_open_original(self):
        # Drawn faces of a few eye shapes, each closed by the closed-eye maker: a gate fitted on them
        # tells the shut eyes from the open ones of faces it was not fitted on.
        X, y = [], []
        for tilt in (-3.0, -1.5, 0.0, 1.5, 3.0, 2.0):
            img, p = drawn_face(tilt=tilt)
            made = img.copy()
            C.close_face(img, made, p, 1.0)
            for photo, label in ((img, 0), (made, 1)):
                for e in range(2):
                    X.append(G.patch_features(gray(photo), p, e))
                    y.append(label)
        X, y = np.array(X), np.array(y, float)
        gate = G.fit(X[:20], y[:20], 1.0)
        s = ((X[20:] - gate.mean) / gate.scale) @ gate.w + gate.b
        self.assertGreater(s[y[20:] > 0].min(), s[y[20:] == 0].max())


class AlongTest(unittest.TestCase):
    def test_the_iris_is_found_wherever_it_lies_along_the_opening(self):
        # The same drawn eyes looking ahead, to either side, and shut: the darkest column is as dark
        # where the iris moved to a corner as in the middle, lies where it moved; shut, the darkest
        # column holds only the thin lash line.
        img, p = drawn_face(tilt=2.0)
        shut = img.copy()
        C.close_face(img, shut, p, 1.0)
        got = {"ahead": G.along_features(gray(img), p, 0)}
        for side in (-1, 1):
            moved = img.copy()
            self.assertTrue(S.side_face(img, moved, p, side, 0.26))
            got[side] = G.along_features(gray(moved), p, 0)
        f_shut = G.along_features(gray(shut), p, 0)
        self.assertEqual(len(f_shut), G.ALONG_FEATURES)
        lowest, off_middle, tall = 0, 4, 19
        self.assertLess(got["ahead"][off_middle], 0.1)
        for side in (-1, 1):
            self.assertAlmostEqual(got[side][lowest], got["ahead"][lowest], delta=0.5)
            self.assertGreater(got[side][off_middle], 0.17)
            self.assertGreater(got[side][tall], 0.3)
        self.assertGreater(got["ahead"][tall], 0.3)
        self.assertLess(f_shut[tall], 0.6 * got["ahead"][tall])

    def test_the_patch_inputs_carry_the_along_inputs_only_when_asked(self):
        img, p = drawn_face()
        base = G.patch_features(gray(img), p, 0)
        G.ALONG = True
        try:
            both = G.patch_features(gray(img), p, 1)
        finally:
            G.ALONG = False
        self.assertEqual(len(both), len(base) + G.ALONG_FEATURES)
        np.testing.assert_allclose(both[len(base):], G.along_features(gray(img), p, 1))


class EyeLabelTest(unittest.TestCase):
    def test_a_label_set_apart_beats_the_gap_and_the_dip(self):
        # A wide-open teacher's gap and an open dip say open; a face labelled apart takes its label
        # ("half" leaves it out); an unlisted face keeps the gap's or the dip's.
        _, p = drawn_face()
        G.EYE_LABELS = {"shut.jpg": "shut", "half.jpg": "half", "open.jpg": "open"}
        try:
            cases = (("shut.jpg", None, 1), ("shut.jpg", 1.0, 1), ("half.jpg", None, None), ("open.jpg", 0.3, 0),
                     ("other.jpg", None, 0), ("other.jpg", 0.3, 1), ("other.jpg", 0.8, None))
            for path, dip, want in cases:
                for e in range(2):
                    self.assertEqual(G.eye_label(path, p, e, dip, "made/"), want, (path, dip))
        finally:
            G.EYE_LABELS = {}


if __name__ == '__main__':
    unittest.main()
