"""Tests of the closed-eye maker (tools/outline/closeeyes.py) on a drawn pair of eyes."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import closeeyes as C  # noqa: E402

SKIN = (200.0, 150.0, 120.0)
WHITE = (245.0, 245.0, 245.0)
IRIS = (30.0, 60.0, 20.0)


def drawn_face(tilt=0.0):
    """A 120 x 80 photo of skin with two almond eyes (white, a green iris) and the 95 points: the eye
    points on the drawn lids, the brows well above, every other point far off at the bottom."""
    h, w = 80, 120
    img = np.empty((h, w, 3))
    img[:] = SKIN
    p = np.tile([[60.0, 75.0]], (95, 1))
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    for (corner, up, corner2, low), cx in zip(C.EYES, (32.0, 88.0)):
        half, open_ = 16.0, 7.0
        a, b = np.array([cx - half, 40.0 - tilt]), np.array([cx + half, 40.0 + tilt])
        p[corner], p[corner2] = a, b
        for k in range(5):
            t = (k + 1) / 6.0
            x = a[0] + t * (b[0] - a[0])
            y = a[1] + t * (b[1] - a[1])
            lift = open_ * np.sin(np.pi * t)
            p[up[k]] = (x, y - lift)
            p[low[k]] = (x, y + lift)
        # The drawn opening: between the lid curves (the same sine), the iris in the middle.
        t = (xx - a[0]) / (b[0] - a[0])
        mid = a[1] + t * (b[1] - a[1])
        lift = open_ * np.sin(np.pi * np.clip(t, 0, 1))
        inside = (t > 0) & (t < 1) & (np.abs(yy - mid) < lift)
        img[inside] = WHITE
        img[inside & (np.hypot(xx - cx, yy - 40.0) < 5.0)] = IRIS
    for i in range(19, 39):  # brows: 20 pixels over the eyes
        cx = 32.0 if i < 29 else 88.0
        p[i] = (cx - 16 + 32 * ((i - 19) % 10) / 9.0, 20.0)
    return img, p



def eye_regions(img, p):
    """Where close_eye may write: every pixel of each eye's frame box from the band above to the band
    below."""
    h, w = img.shape[:2]
    mask = np.zeros((h, w), bool)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    for e in C.EYES:
        eye = C.Eye(p, e)
        rx, ry = xx - eye.o[0], yy - eye.o[1]
        x = rx * eye.ux[0] + ry * eye.ux[1]
        y = rx * eye.uy[0] + ry * eye.uy[1]
        mask |= (x > 0) & (x < eye.w) & (y > eye.up[:, 1].min() - eye.above) & (y < eye.low[:, 1].max() +
                                                                                   C.BELOW * eye.w)
    return mask


def iris_pixels(img):
    return int((np.abs(img - IRIS).max(axis=2) < 40).sum())


def white_pixels(img):
    return int((np.abs(img - WHITE).max(axis=2) < 20).sum())


class CloseEyesTest(unittest.TestCase):
    def test_a_drawn_eye_closes_and_nothing_outside_its_region_moves(self):
        for tilt in (0.0, 4.0):  # level eyes and eyes rolled about 7 degrees
            with self.subTest(tilt=tilt):
                src, p = drawn_face(tilt)
                self.assertGreater(iris_pixels(src), 100)
                out = src.copy()
                q = C.close_face(src, out, p, 1.0)
                for e in C.EYES:
                    self.assertGreater(C.gap_share(p, *e), 0.3)
                    self.assertAlmostEqual(C.gap_share(q, *e), 0.0, places=9)
                    _, up, _, low = e
                    np.testing.assert_allclose(q[list(up)], q[list(low)], atol=1e-9)
                # The opening is gone: no iris and (but for a pixel's blend at the corners) no white.
                self.assertEqual(iris_pixels(out), 0)
                self.assertLess(white_pixels(out), 4)
                # The lash line where the lids meet is darker than the skin.
                self.assertLess(out[int(round(q[42][1])), int(round(q[42][0]))].sum(), 0.8 * sum(SKIN))
                outside = ~eye_regions(src, p)
                np.testing.assert_array_equal(out[outside], src[outside])
                self.assertFalse(np.array_equal(out, src))
                # Only the eye points move.
                others = [i for i in range(95) if not 39 <= i <= 62]
                np.testing.assert_array_equal(q[others], p[others])
                np.testing.assert_array_equal(q[[39, 45, 51, 57]], p[[39, 45, 51, 57]])

    def test_half_way_leaves_part_of_the_eye_open_and_the_targets_on_the_moved_lids(self):
        src, p = drawn_face()
        out = src.copy()
        q = C.close_face(src, out, p, 0.5)
        for e in C.EYES:
            g0, g = C.gap_share(p, *e), C.gap_share(q, *e)
            self.assertAlmostEqual(g, 0.5 * g0, delta=0.02 * g0)
        self.assertGreater(white_pixels(out), 0.2 * white_pixels(src))
        self.assertLess(white_pixels(out), 0.8 * white_pixels(src))
        # Just inside the moved upper lid the made photo shows the eye; just outside, the lid's skin.
        x, y = q[42]
        self.assertTrue((np.abs(out[int(y) + 2, int(x)] - SKIN).max() > 30))
        self.assertTrue((np.abs(out[int(y) - 2, int(x)] - SKIN).max() < 30))

    def test_an_eye_at_the_photo_edge_writes_only_inside_the_photo(self):
        src, p = drawn_face()
        q0 = p.copy()
        q0[:, 1] -= 34.0  # the eyes 6 pixels from the top: the band above runs off the photo
        out = src.copy()
        q = C.close_face(src, out, q0, 1.0)
        self.assertEqual(out.shape, src.shape)
        for e in C.EYES:
            self.assertAlmostEqual(C.gap_share(q, *e), 0.0, places=9)


if __name__ == '__main__':
    unittest.main()
