"""backgrounds.py: the training face photos whose backgrounds become negatives, with every face
box any source gives them."""
import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import backgrounds  # noqa: E402

HEADER = "# lumetrix-train manifest 1\n"


class Backgrounds(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as cache:
            for name, text in files.items():
                with open(os.path.join(cache, name), "w", encoding="utf-8") as f:
                    f.write(text)
            out = io.StringIO()
            with redirect_stdout(out):
                self.assertEqual(backgrounds.main(["backgrounds.py", cache]), 0)
            rows = {}
            for line in out.getvalue().splitlines():
                path, boxes = line.split("\t")
                self.assertTrue(path.startswith(cache + os.sep), path)
                v = [int(t) for t in boxes.split()]
                rows[os.path.relpath(path, cache)] = sorted(tuple(v[i:i + 4]) for i in range(0, len(v), 4))
            return rows

    def test_every_source_of_boxes_is_joined_and_only_training_faces_are_listed(self):
        rows = self.run_on({
            "manifest.tsv": HEADER
            + "a.jpg\ttrain\tfaces\tpkg\t10 10 30 30\n"      # boxes of its own
            + "b.jpg\ttrain\tunlabelled\tpkg\t\n"            # boxed by the teachers only
            + "c.jpg\theldout\tfaces\tpkg\t10 10 30 30\n"    # never
            + "d.jpg\ttrain\tnegative\tpkg\t\n"              # already a negative
            + "e.jpg\ttrain\tunlabelled\tpkg\t\n",           # no box anywhere: left out
            "manifest-labelled.tsv": HEADER + "b.jpg\ttrain\tteacher\tpkg\t0 0 20 20\n"
            + "c.jpg\theldout\tfaces\tpkg\t10 10 30 30\n",
            "manifest-teacher2.tsv": HEADER + "b.jpg\ttrain\tteacher\tpkg\t0 0 20 20 40 0 60 20\n",
            "teacher2-raw.jsonl": json.dumps({"path": "b.jpg", "faces": [{"box": [100.4, 0, 130, 30.6]}]}) + "\n"
            + json.dumps({"path": "c.jpg", "faces": [{"box": [0, 0, 9, 9]}]}) + "\n",
            "manifest-mask.tsv": HEADER + "a.jpg\ttrain\tfaces\tpkg\t50 50 70 72\n",
        })
        self.assertEqual(sorted(rows), ["a.jpg", "b.jpg"])
        # x y w h; a box two sources give comes once.
        self.assertEqual(rows["a.jpg"], [(10, 10, 20, 20), (50, 50, 20, 22)])
        self.assertEqual(rows["b.jpg"], [(0, 0, 20, 20), (40, 0, 20, 20), (100, 0, 30, 31)])

    def test_the_teachers_files_are_optional(self):
        rows = self.run_on({"manifest.tsv": HEADER + "a.jpg\ttrain\tfaces\tpkg\t1 2 5 9\n"})
        self.assertEqual(rows, {"a.jpg": [(1, 2, 4, 7)]})


if __name__ == "__main__":
    unittest.main()
