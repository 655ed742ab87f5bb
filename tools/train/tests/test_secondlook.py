import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import secondlook  # noqa: E402


def bar_patch(vertical):
    """A dark patch with one bright bar down (or across) its middle."""
    p = np.full((secondlook.SIDE, secondlook.SIDE), 30, np.uint8)
    if vertical:
        p[:, 14:18] = 220
    else:
        p[14:18, :] = 220
    return p


class FeaturesTest(unittest.TestCase):
    def test_flat_patch_has_no_gradient(self):
        f = secondlook.features(np.full((32, 32), 77, np.uint8), 4)
        self.assertEqual(f.shape, (8 * 8 * 9,))
        self.assertEqual(float(np.abs(f).max()), 0.0)

    def test_edges_fall_in_their_orientation_bin(self):
        # A vertical bar has horizontal gradients (bin 0 or the last, 0 or 180 degrees); a
        # horizontal bar vertical ones (90 degrees, the middle bin).
        for vertical, bins in ((True, {0, 8}), (False, {4})):
            f = secondlook.features(bar_patch(vertical), 8).reshape(4, 4, 9)
            lit = {int(np.argmax(f[y, x])) for y in range(4) for x in range(4) if f[y, x].max() > 0}
            self.assertTrue(lit and lit <= bins, (vertical, lit))


class ModelTest(unittest.TestCase):
    def rows(self):
        rng = np.random.default_rng(3)
        rows = []
        for i in range(60):
            vertical = i % 2 == 0
            p = bar_patch(vertical).astype(np.int32) + rng.integers(-10, 10, (32, 32))
            rows.append({"file": f"p{i}.jpg", "turned": True, "true": vertical,
                         "patch": np.clip(p, 0, 255).astype(np.uint8)})
        return rows

    def test_learnt_table_reads_back_and_parts_the_classes(self):
        # The second look's table and the pooled faces' own, each under the names the engine reads.
        rows = self.rows()
        for name in ("SecondLook", "PooledLook"):
            with tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "model.inc")
                secondlook.learn(rows, 8, 0.01, out, name)
                text = open(out).read()
                cell, bias, weight = secondlook.read_model(out)
            self.assertIn(f"constexpr float k{name}Weights[144]", text)
            self.assertEqual(cell, 8)
            self.assertEqual(len(weight), 4 * 4 * 9)
            logits = [bias + float(secondlook.features(r["patch"], cell) @ weight) for r in rows]
            for r, z in zip(rows, logits):
                self.assertEqual(z > 0, r["true"], (name, z))

    def logits(self, rows, **learn):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "model.inc")
            secondlook.learn(rows, 8, 0.01, out, **learn)
            cell, bias, weight = secondlook.read_model(out)
        return lambda patch: bias + float(secondlook.features(patch, cell) @ weight)

    def test_harvest_counts_by_its_weight(self):
        # Harvested rows are false faces: at weight 0 the model is the rows' own, above it the
        # harvest's kind of patch (a bright bar across, here) scores lower the more it weighs.
        rows = self.rows()
        harvest = [dict(r, file=f"h{i}.jpg", patch=np.ascontiguousarray(r["patch"].T))
                   for i, r in enumerate(rows) if r["true"]]
        probe = bar_patch(False)
        plain = self.logits(rows)(probe)
        self.assertEqual(self.logits(rows, harvest=harvest, harvest_weight=0.0)(probe), plain)
        light = self.logits(rows, harvest=harvest, harvest_weight=0.1)(probe)
        heavy = self.logits(rows, harvest=harvest, harvest_weight=1.0)(probe)
        self.assertLess(light, plain)
        self.assertLess(heavy, light)

    def test_mirrored_rows_make_the_model_indifferent_to_left_and_right(self):
        # Rows leaning one way only: without mirroring the model tells a patch from its mirror
        # image, with it both score alike.
        rng = np.random.default_rng(5)
        rows = []
        for i in range(60):
            p = np.full((32, 32), 30, np.int32)
            for y in range(32):
                p[y, max(0, y // 2 + 4):y // 2 + 9] = 220 if i % 2 == 0 else 30
            p += rng.integers(-10, 10, (32, 32))
            rows.append({"file": f"p{i}.jpg", "true": i % 2 == 0, "patch": np.clip(p, 0, 255).astype(np.uint8)})
        probe = rows[0]["patch"]
        flipped = np.ascontiguousarray(probe[:, ::-1])
        one_way = self.logits(rows)
        both_ways = self.logits(rows, mirror=True)
        self.assertGreater(abs(one_way(probe) - one_way(flipped)), 1.0)
        self.assertAlmostEqual(both_ways(probe), both_ways(flipped), delta=1e-3)

    def test_read_keeps_unmatched_faces_of_photos_without_faces_only(self):
        hexpatch = bytes(32 * 32).hex()
        lines = [f"a.jpg\t0\t1 2 3 4\t1\t2\t3\t{m}\t0\t{hexpatch}\n" for m in (1, 0)]
        lines += [f"b.jpg\t0\t1 2 3 4\t1\t2\t3\t0\t-15\t{hexpatch}\n", "short\tline\n"]
        # A face the pooling made carries its flag and its look after the patch.
        lines += [f"b.jpg\t0\t5 6 7 8\t0\t0\t2\t0\t0\t{hexpatch}\t1\t-2.5000\n"]
        with tempfile.TemporaryDirectory() as tmp:
            patches = os.path.join(tmp, "p.tsv")
            manifest = os.path.join(tmp, "m.tsv")
            with open(patches, "w") as f:
                f.writelines(lines)
            with open(manifest, "w") as f:
                f.write("# comment\na.jpg\ttrain\tteacher\tsrc\t1 2 3 4\nb.jpg\ttrain\tnegative\tsrc\t\n")
            everything = secondlook.read([patches])
            clean = secondlook.read([patches], secondlook.kinds_of(manifest))
        self.assertEqual([(r["file"], r["true"], r["pooled"]) for r in everything],
                         [("a.jpg", True, False), ("a.jpg", False, False), ("b.jpg", False, False),
                          ("b.jpg", False, True)])
        self.assertEqual([(r["file"], r["true"], r["roll"]) for r in clean],
                         [("a.jpg", True, 0), ("b.jpg", False, -15), ("b.jpg", False, 0)])


if __name__ == "__main__":
    unittest.main()
