import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import learnfitlook  # noqa: E402


def row(name, box, score, patch):
    return "%s\t%s\t%d\t0\tkept\t%s\n" % (name, box, score, bytes(patch.reshape(-1)).hex())


class RowsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        manifest = os.path.join(self.dir, "manifest.tsv")
        with open(manifest, "w") as m:
            m.write("a/face.jpg\ttrain\tfaces\tsrc\t10 10 50 50\n")
            m.write("a/none.jpg\ttrain\tnegative\tsrc\t\n")
        patch = np.full((32, 32), 90, np.uint8)
        rows = os.path.join(self.dir, "rows.tsv")
        with open(rows, "w") as r:
            r.write(row("a/face.jpg", "12 12 50 52", 3, patch))    # meets the true box
            r.write(row("a/face.jpg", "200 200 240 240", 1, patch))  # meets none, on a photo with faces
            r.write(row("a/none.jpg", "5 5 40 40", 0, patch))        # on a photo without a face
        self.spec = manifest + ":" + rows

    def test_unmatched_faces_on_face_photos_are_left_out_of_learning_only(self):
        learning = learnfitlook.read_set(self.spec, True)
        judged = learnfitlook.read_set(self.spec, False)
        self.assertEqual([r["true"] for r in learning], [True, False])
        self.assertEqual([r["file"] for r in learning], ["a/face.jpg", "a/none.jpg"])
        self.assertEqual([r["true"] for r in judged], [True, False, False])

    def test_turned_copies_share_their_photos_fold(self):
        rows = [{"file": f} for f in ("dlib/faces/x.jpg", "dlib__faces__x_+20.jpg", "dlib__faces__x_-20.jpg")]
        rows += [{"file": "p%d.jpg" % i} for i in range(40)]
        folds = learnfitlook.folds_by_photo(rows)
        self.assertEqual(len(set(folds[:3])), 1)
        self.assertGreater(len(set(folds)), 1)

    def test_written_table_scores_as_learnt(self):
        rng = np.random.default_rng(5)
        rows = []
        for i in range(60):
            p = rng.integers(60, 120, (32, 32)).astype(np.uint8)
            true = i % 2 == 0
            if true:
                p[8:12, 6:26] = 20  # a dark band where the eyes lie
            rows.append({"file": "p%d.jpg" % i, "true": true, "patch": p})
        out = os.path.join(self.dir, "Look.inc")
        learnfitlook.write(rows, 0.01, out)
        _, bias, weight = learnfitlook.read_model(out)
        logit = np.array([learnfitlook.features(r["patch"], 4) @ weight + bias for r in rows])
        true = np.array([r["true"] for r in rows])
        self.assertGreater(logit[true].min(), logit[~true].max())


if __name__ == "__main__":
    unittest.main()
