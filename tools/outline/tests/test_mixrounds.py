"""Tests of the refinement rounds' mixer (tools/outline/mixrounds.py) on small random rounds."""
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import mixrounds as M  # noqa: E402

INPUTS = 502


def random_rounds(seed, count, ref):
    rng = np.random.default_rng(seed)
    return [[ref, rng.normal(size=INPUTS), rng.normal(size=(M.OUTPUTS, INPUTS)), rng.normal(size=M.OUTPUTS)]
            for _ in range(count)]


def outputs(round_, x):
    _, shift, W, bias = round_
    return W @ (x - shift) + bias


class MixRoundsTest(unittest.TestCase):
    def test_taken_rows_give_the_other_rounds_outputs_and_the_rest_stay(self):
        ref = np.random.default_rng(0).normal(size=M.OUTPUTS)
        base, other = random_rounds(1, 3, ref), random_rounds(2, 2, ref)
        points = M.parse_points("75-94")
        rows = np.array([2 * p + c for p in points for c in (0, 1)])
        rest = np.setdiff1d(np.arange(M.OUTPUTS), rows)
        # Through the file: the float32 layout is part of what is checked.
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for name, rounds in (("base", base), ("other", other)):
                paths.append(os.path.join(d, name + ".bin"))
                with open(paths[-1], "wb") as f:
                    for r in rounds:
                        f.write(M.section(*r))
            mixed = M.mix(M.read_rounds(paths[0]), M.read_rounds(paths[1]), points)
            base32, other32 = M.read_rounds(paths[0]), M.read_rounds(paths[1])
        x = np.random.default_rng(3).normal(size=INPUTS)
        for i, r in enumerate(mixed):
            with self.subTest(round=i + 1):
                got = outputs(r, x)
                np.testing.assert_allclose(got[rest], outputs(base32[i], x)[rest], atol=1e-9)
                want = outputs(other32[i], x)[rows] if i < len(other32) else np.zeros(len(rows))
                np.testing.assert_allclose(got[rows], want, atol=1e-6)

    def test_rounds_in_another_frame_are_refused(self):
        base = random_rounds(1, 1, np.zeros(M.OUTPUTS))
        other = random_rounds(2, 1, np.ones(M.OUTPUTS))
        with self.assertRaises(SystemExit):
            M.mix(base, other, [80])

    def test_points_are_parsed_and_checked(self):
        self.assertEqual(M.parse_points("3,5-7"), [3, 5, 6, 7])
        for bad in ("90-95", "-1"):
            with self.subTest(text=bad), self.assertRaises(SystemExit):
                M.parse_points(bad)


if __name__ == '__main__':
    unittest.main()
