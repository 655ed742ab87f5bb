"""Tests of the side-looking eye maker (tools/outline/sideeyes.py) on a drawn pair of eyes."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import sideeyes as S  # noqa: E402
from test_closeeyes import IRIS, SKIN, WHITE, drawn_face  # noqa: E402


def iris_mask(img):
    return np.abs(img - IRIS).max(axis=2) < 40


def iris_middles(img):
    """The iris pixels' mean x of the left and the right half of the photo."""
    m = iris_mask(img)
    xs = np.nonzero(m)[1]
    half = img.shape[1] / 2
    return xs[xs < half].mean(), xs[xs >= half].mean()


class SideEyesTest(unittest.TestCase):
    def test_both_irises_move_to_the_side_and_nothing_but_the_opening_changes(self):
        # (roll of the eyes, side, share of the width from the corner)
        for tilt, side, near in ((0.0, -1, 0.26), (0.0, 1, 0.26), (4.0, 1, 0.36), (-4.0, -1, 0.3)):
            with self.subTest(tilt=tilt, side=side, near=near):
                src, p = drawn_face(tilt)
                out = src.copy()
                self.assertTrue(S.side_face(src, out, p, side, near))
                # The lids, the skin round the eyes and everything else: exactly as they were.
                skin = (src == SKIN).all(axis=2)
                np.testing.assert_array_equal(out[skin], src[skin])
                # Each iris moved towards the side, its middle near the share asked of the 32-pixel eye.
                before, after = iris_middles(src), iris_middles(out)
                for b, a, cx in zip(before, after, (32.0, 88.0)):
                    self.assertAlmostEqual(b, cx, delta=0.5)
                    self.assertAlmostEqual(a, cx + side * (0.5 - near) * 32.0, delta=1.5)
                # The iris is the same disc (a little of it under the lids nearer the corner).
                self.assertGreater(iris_mask(out).sum(), 0.5 * iris_mask(src).sum())
                self.assertLessEqual(iris_mask(out).sum(), 1.02 * iris_mask(src).sum())
                # Where the iris was, the white: filled with its own colour.
                for cx in (32, 88):  # each drawn eye's middle, on row 40 however it is rolled
                    np.testing.assert_allclose(out[40, cx], WHITE, atol=8)

    def test_an_eye_already_looking_aside_or_without_an_iris_leaves_the_face_alone(self):
        src, p = drawn_face()
        aside = src.copy()
        S.side_face(src, aside, p, 1, 0.26)
        blank = src.copy()
        blank[iris_mask(src)] = WHITE
        for name, img in (("already aside", aside), ("no iris", blank)):
            with self.subTest(name):
                out = img.copy()
                self.assertFalse(S.side_face(img, out, p, -1, 0.26))
                np.testing.assert_array_equal(out, img)


if __name__ == '__main__':
    unittest.main()
