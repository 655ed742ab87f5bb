"""hardpositives.py: the training faces a block turns away, read back from blockscan's scan with
the boxes of the manifest it scanned."""
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import hardpositives  # noqa: E402


class HardPositives(unittest.TestCase):
    def run_on(self, manifest, scan, *extra):
        with tempfile.TemporaryDirectory() as d:
            m = os.path.join(d, "manifest.tsv")
            s = os.path.join(d, "scan.txt")
            with open(m, "w", encoding="utf-8") as f:
                f.write(manifest.replace("DIR", d))
            with open(s, "w", encoding="utf-8") as f:
                f.write(scan.replace("DIR", d))
            out = io.StringIO()
            with redirect_stdout(out):
                self.assertEqual(hardpositives.main([s, m, "--stages", "17"] + [x.replace("DIR", d) for x in extra]), 0)
            return [line.replace(d, "DIR") for line in out.getvalue().splitlines() if not line.startswith("#")]

    MANIFEST = ("# lumetrix-train manifest 1\n"
                "a.jpg\ttrain\tteacher\tpkg\t0 0 10 10 20 0 30 10 40 0 50 10\n"
                "b.jpg\ttrain\tfaces\tpkg\t5 5 25 25\n"
                "c.jpg\ttune\tfaces\tpkg\t1 1 9 9\n")
    # The second face of a.jpg stops at stage 9, the third passes with some window but one
    # unjittered cut stops at 12; b.jpg's face passes everything.
    SCAN = ("DIR/a.jpg\tview 11: 17 9 17 cuts: 17/17/17/17 3/3/3/3 17/12/17/17\n"
            "DIR/b.jpg\tview 11: 17 cuts: 17/17/17/17\n"
            "view 11: 3 of 4 faces passed every stage; ...\n")

    def test_the_hard_faces_keep_their_own_boxes_and_nothing_else(self):
        self.assertEqual(self.run_on(self.MANIFEST, self.SCAN),
                         ["DIR/a.jpg\ttrain\tfaces\thard\t20 0 30 10 40 0 50 10"])

    def test_a_dropped_box_is_left_out_and_a_drop_that_names_no_hard_face_is_an_error(self):
        self.assertEqual(self.run_on(self.MANIFEST, self.SCAN, "--drop", "DIR/a.jpg:20,0,30,10"),
                         ["DIR/a.jpg\ttrain\tfaces\thard\t40 0 50 10"])
        with self.assertRaises(SystemExit):
            self.run_on(self.MANIFEST, self.SCAN, "--drop", "DIR/b.jpg:5,5,25,25")

    def test_a_scan_of_other_photos_than_the_manifest_holds_is_an_error(self):
        with self.assertRaises(SystemExit):
            self.run_on(self.MANIFEST.replace("a.jpg", "z.jpg"), self.SCAN)


if __name__ == "__main__":
    unittest.main()
