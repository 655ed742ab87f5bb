"""Tests of the shape-model trainer (tools/train/trainshapes.py)."""
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import trainshapes as T  # noqa: E402


def similarity(a, b, tx, ty, pts):
    return T.apply_similarity((a, b, tx, ty), pts)


class AlignmentTest(unittest.TestCase):
    def test_the_model_frame_undoes_a_similarity_as_the_engine_does(self):
        mean = np.array([[0, 0], [10, 0], [10, 20], [0, 20], [5, 7]], float)
        for a, b in ((1, 0), (2, 0.5), (-0.3, 0.8)):
            shape = similarity(a, b, 40, -7, mean)
            np.testing.assert_allclose(T.to_model_frame(shape, mean), mean, atol=1e-9)

    def test_modes_are_orthonormal_and_rebuild_the_aligned_shapes(self):
        rng = np.random.default_rng(1)
        base = rng.uniform(0, 100, (12, 2))
        shapes = []
        for _ in range(80):
            s = base + rng.normal(0, 2, base.shape)
            shapes.append(similarity(rng.uniform(0.5, 2), rng.uniform(-0.5, 0.5), *rng.uniform(-50, 50, 2), s))
        mean, val, vec, aligned = T.train_model(shapes, base, 24)
        np.testing.assert_allclose(vec.T @ vec, np.eye(24), atol=1e-9)
        self.assertTrue(np.all(np.diff(val) <= 1e-12))
        # Rows: x components first, then y.
        d = np.concatenate([aligned[:, :, 0], aligned[:, :, 1]], 1) - np.concatenate([mean[:, 0], mean[:, 1]])
        np.testing.assert_allclose(d @ vec @ vec.T, d, atol=1e-6)
        # The mean stays where the reference put it.
        a, b, tx, ty = T.fit_similarity(base, mean)
        self.assertAlmostEqual(a, 1, places=6)
        self.assertAlmostEqual(b, 0, places=6)

    def test_a_known_deformation_becomes_the_first_mode(self):
        rng = np.random.default_rng(2)
        base = np.array([[0, 0], [40, 0], [40, 40], [0, 40], [20, 10], [20, 30]], float)
        bend = np.zeros_like(base)
        bend[4, 1], bend[5, 1] = 1, -1  # the two middle points move apart: no similarity does that
        shapes = [similarity(1.5, 0.3, 10, 5, base + c * bend + rng.normal(0, 0.05, base.shape))
                  for c in rng.normal(0, 3, 300)]
        mean, val, vec, _ = T.train_model(shapes, base, 3)
        # Alignment takes up the part of the bend that a similarity makes (here some scaling): the mode
        # is what is left, the bend less its share of moves, turns and scalings of the mean.
        c = mean - mean.mean(0)
        flat = lambda p: np.concatenate([p[:, 0], p[:, 1]])
        span = np.stack([flat(np.tile([1.0, 0.0], (6, 1))), flat(np.tile([0.0, 1.0], (6, 1))), flat(c),
                         flat(np.stack([-c[:, 1], c[:, 0]], 1))], 1)
        q, _ = np.linalg.qr(span)
        want = flat(bend) - q @ (q.T @ flat(bend))
        self.assertGreater(abs(vec[:, 0] @ want) / np.linalg.norm(want), 0.995)
        self.assertAlmostEqual(np.sqrt(val[0]) / np.linalg.norm(want), 3, delta=0.4)


class OutlineTest(unittest.TestCase):
    def test_the_mirror_swaps_left_and_right_features(self):
        self.assertEqual(sorted(T.MIRROR), list(range(95)))
        self.assertEqual([T.MIRROR[i] for i in T.MIRROR], list(range(95)))
        # A face-like outline: x grows with the point's side; its mirror keeps the layout.
        pts = np.zeros((95, 2))
        for left, right in ((39, 57), (45, 51), (19, 34), (24, 29), (75, 81), (87, 91), (0, 18), (4, 14)):
            pts[left, 0], pts[right, 0] = -10 - left, 10 + left
        m = T.mirrored(pts)
        for left, right in ((39, 57), (45, 51), (19, 34), (75, 81), (0, 18)):
            self.assertLess(m[left, 0], m[right, 0])
            self.assertEqual(m[left, 0], -pts[right, 0])

    def test_mouth_rule_and_lower_lip_sets(self):
        A = np.zeros((20, 2))
        A[0], A[6] = (0, 0), (50, 0)
        A[17] = (25, 20)  # depth 20 of width 50: exactly 1/2.5 counts as closed
        self.assertFalse(T.mouth_open(A))
        A[17] = (25, 21)
        self.assertTrue(T.mouth_open(A))
        closed, opened = T.lower_lip_sets(A)
        self.assertEqual((closed.shape, opened.shape), ((12, 2), (8, 2)))
        np.testing.assert_allclose(opened[3:], A[15:20])


class WriterTest(unittest.TestCase):
    def test_float_literals_read_back(self):
        for v in (0.0, 2.0, -3.0, 1e-5, 0.1, 123456.789, -7.25e-12):
            lit = T.float_literal(v)
            self.assertTrue(lit.endswith('f'))
            self.assertTrue('.' in lit or 'e' in lit, lit)
            self.assertEqual(np.float32(float(lit[:-1])), np.float32(v))

    def test_group_cap_spreads_over_each_folder(self):
        rows = [{'path': f'clip/{i:03}.jpg'} for i in range(100)] + [{'path': 'one/a.jpg'}]
        kept = T.cap_folders(rows, 10)
        self.assertEqual(len(kept), 11)
        self.assertEqual([r['path'] for r in kept[:3]], ['clip/000.jpg', 'clip/010.jpg', 'clip/020.jpg'])

    def test_written_tables_hold_every_model(self):
        rng = np.random.default_rng(3)
        models = [{'stage': 3, 'model': 0, 'mean': rng.normal(size=(12, 2)), 'eigen': np.abs(rng.normal(size=15)),
                   'modes': rng.normal(size=(24, 15)), 'faces': 9},
                  {'stage': 5, 'model': 3, 'mean': rng.normal(size=(8, 2)), 'eigen': np.abs(rng.normal(size=9)),
                   'modes': rng.normal(size=(16, 9)), 'faces': 9}]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'shapes.bin')
            T.write_shapes(path, models)
            with open(path, 'rb') as f:
                data = f.read()
        at = 0
        for m in models:
            n, k = m['mean'].shape[0], m['modes'].shape[1]
            self.assertEqual(list(data[at:at + 4]), [m['stage'], m['model'], 2 * n, k])
            vals = np.frombuffer(data, dtype='<f4', count=2 * n + k + 2 * n * k, offset=at + 4)
            np.testing.assert_allclose(vals[:2 * n], m['mean'].reshape(-1), rtol=1e-6)
            np.testing.assert_allclose(vals[2 * n:2 * n + k], m['eigen'], rtol=1e-6)
            np.testing.assert_allclose(vals[2 * n + k:], m['modes'].reshape(-1), rtol=1e-6)
            at += 4 + 4 * vals.size
        self.assertEqual(at, len(data))

if __name__ == '__main__':
    unittest.main()
