"""Tests of the turned-head maker (tools/train/turnfaces.py)."""
import json
import os
import sys
import tempfile
import unittest

import cv2
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import turnfaces as T  # noqa: E402


def face(n=300):
    """A grey cut with a face-like disc, a dark nose dot, and a mesh of 468 points over the disc
    (point 1 the nose tip); the face box 100..200."""
    rng = np.random.default_rng(3)
    img = np.full((n, n, 3), 90, np.uint8)
    img[:, :, 1] = np.arange(n, dtype=np.uint8)[None, :] % 200  # a ramp in the background
    cv2.ellipse(img, (150, 150), (50, 62), 0, 0, 360, (170, 180, 200), -1)
    cv2.circle(img, (150, 160), 5, (20, 20, 20), -1)
    r = np.sqrt(rng.uniform(0, 1, 466))
    a = rng.uniform(0, 2 * np.pi, 466)
    pts = np.stack([150 + 48 * r * np.cos(a), 150 + 60 * r * np.sin(a)], 1)
    mesh = np.vstack([[[150, 110]], [[150, 160]], pts])
    return img, [100.0, 100.0, 200.0, 200.0], mesh


def dark_centre(img):
    ys, xs = np.nonzero(img.sum(2) < 120)
    return xs.mean(), ys.mean()


class TurnTest(unittest.TestCase):
    def test_no_turn_leaves_the_cut_and_box_as_they_are(self):
        img, box, mesh = face()
        for turn in (T.turn, T.turn_head):
            out, b = turn(img, box, mesh, 0)
            self.assertLess(np.abs(out.astype(int) - img.astype(int)).mean(), 0.5, turn.__name__)
            np.testing.assert_allclose(b, box, atol=0.5)

    def test_a_turn_moves_the_nose_and_box_right_and_keeps_the_background(self):
        img, box, mesh = face()
        nx, ny = dark_centre(img)
        for turn, degrees in ((T.turn, 25), (T.turn, 40), (T.turn, 50), (T.turn_head, 20), (T.turn_head, 45)):
            out, b = turn(img, box, mesh, degrees)
            tx, ty = dark_centre(out)
            self.assertGreater(tx - nx, 10, degrees)  # the nose stands out and turns right
            self.assertLess(abs(ty - ny), 2, degrees)  # about the vertical axis only
            self.assertGreater((b[0] + b[2]) / 2, 150, degrees)
            self.assertAlmostEqual(b[2] - b[0], 100, delta=0.5)
            self.assertEqual(b[1], 100)
            # Beyond the head's outline nothing moves.
            for y0, x0 in ((0, 0), (0, 260), (260, 0), (260, 260)):
                np.testing.assert_array_equal(out[y0:y0 + 40, x0:x0 + 40], img[y0:y0 + 40, x0:x0 + 40])

    def test_the_whole_head_turns_its_outline_and_keeps_the_neck(self):
        img, box, mesh = face()
        hair = img.copy()
        cv2.ellipse(hair, (150, 120), (53, 60), 0, 0, 360, (40, 60, 90), -1)
        img = np.where(img == 90, hair, img)  # a head of hair behind the face, the background's ramp kept
        img[:, :, 1] = np.where(hair[:, :, 0] == 40, 60, img[:, :, 1])
        head = lambda im, y: np.count_nonzero((np.abs(im[y].astype(int)[:, [0, 2]] - 90).sum(1) > 0))
        for degrees in (35, 45):
            out, _ = T.turn_head(img, box, mesh, degrees)
            # On the skull's rows the head comes out wider (deeper than wide, seen from aside).
            self.assertGreater(head(out, 120), head(img, 120) + 3, degrees)
            # Below the chin nothing moves.
            np.testing.assert_array_equal(out[215:], img[215:])

    def test_frames_of_one_video_are_capped_and_photos_are_not(self):
        mesh = np.zeros((468, 2))
        faces = [('v/frames/a/%03d.jpg' % i, [0, 0, 50, 50], 0.0, 0.0, mesh) for i in range(10)]
        faces += [('v/frames/a/t%d.jpg' % i, [0, 0, 50, 50], 25.0, 0.0, mesh) for i in range(3)]
        faces += [('photos/%d.jpg' % i, [0, 0, 50, 50], 0.0, 0.0, mesh) for i in range(10)]
        got = [f[0] for f in T.cap_frames(faces, 4)]
        self.assertEqual([p for p in got if p.startswith('v/frames/a/0')],
                         ['v/frames/a/000.jpg', 'v/frames/a/002.jpg', 'v/frames/a/005.jpg', 'v/frames/a/007.jpg'])
        self.assertEqual(sum(p.startswith('v/frames/a/t') for p in got), 3)  # turned faces all kept
        self.assertEqual(sum(p.startswith('photos/') for p in got), 10)

    def test_mirror_is_its_own_inverse_and_flips_the_box(self):
        img, box, mesh = face()
        box = [90.0, 100.0, 200.0, 210.0]
        m_img, m_box, m_mesh = T.mirror(img, box, mesh)
        self.assertEqual(m_box, [100.0, 100.0, 210.0, 210.0])
        np.testing.assert_allclose(m_mesh[1], [150, 160])
        b_img, b_box, b_mesh = T.mirror(m_img, m_box, m_mesh)
        np.testing.assert_array_equal(b_img, img)
        self.assertEqual(b_box, box)
        np.testing.assert_allclose(b_mesh, mesh)

    def test_the_cut_keeps_box_and_mesh_together(self):
        photo = np.zeros((400, 600, 3), np.uint8)
        cv2.circle(photo, (300, 200), 3, (255, 255, 255), -1)
        box = [250, 150, 350, 250]
        mesh = np.array([[300.0, 200.0]] * 468)
        for side in (50, 100, 200):
            img, b, m = T.cut(photo, box, mesh, side)
            self.assertEqual(img.shape[0], 3 * side)
            np.testing.assert_allclose(b, [side, side, 2 * side, 2 * side])
            np.testing.assert_allclose(m[0], [1.5 * side, 1.5 * side])
            ys, xs = np.nonzero(img.sum(2) > 200)
            self.assertLess(abs(xs.mean() - m[0][0]) + abs(ys.mean() - m[0][1]), 1.5, side)


class SourcesTest(unittest.TestCase):
    def test_only_training_rows_outside_the_tuning_and_test_splits(self):
        with tempfile.TemporaryDirectory() as d:
            def write(name, lines):
                with open(os.path.join(d, name), 'w') as f:
                    f.write('# header\n' + ''.join(line + '\n' for line in lines))
            write('manifest.tsv', ['a.jpg\ttrain\tunlabelled\tsrc\t', 'b.jpg\theldout\tfaces\tsrc\t0 0 9 9',
                                   'c.jpg\ttrain\tunlabelled\tsrc\t'])
            write('manifest-split3.tsv', ['c.jpg\ttune\tfaces\tsrc\t0 0 9 9'])
            box = '100 100 200 200'
            write('manifest-teacher2.tsv', ['%s\ttrain\tteacher\tsrc\t%s\t1 2 3' % (p, box)
                                            for p in ('a.jpg', 'b.jpg', 'c.jpg')])
            mesh = [[150 + (i % 20) - 10, 150 + (i // 20) - 12] for i in range(468)]
            with open(os.path.join(d, 'teacher2-raw.jsonl'), 'w') as f:
                for p in ('a.jpg', 'b.jpg', 'c.jpg'):
                    f.write(json.dumps({'path': p, 'faces': [
                        {'box': [80, 80, 220, 220], 'mesh': mesh},
                        {'box': [400, 80, 540, 220], 'mesh': [[x + 320, y] for x, y in mesh]}]}) + '\n')
            got = T.sources(d)
            self.assertEqual([g[0] for g in got], ['a.jpg'])
            path, b, yaw, roll, m = got[0]
            self.assertEqual((b, yaw, roll), ([100, 100, 200, 200], 1.0, 2.0))
            self.assertLess(m[:, 0].max(), 300)  # the mesh over the box, not the other face's


if __name__ == '__main__':
    unittest.main()
