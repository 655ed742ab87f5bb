"""Tests of more_debian.py: reading files out of a .deb (the held-out checks are in test_heldout.py).

    python3 -m unittest test_more_debian     (from tools/traindata; ctest runs it with label tools)
"""

import os
import shutil
import tempfile
import unittest

import fakedeb
import more_debian


@unittest.skipIf(shutil.which("dpkg-deb") is None, "dpkg-deb is missing")
class DebMembers(unittest.TestCase):
    def test_reads_only_the_named_regular_files(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        deb = fakedeb.build_deb(tmp, "demo", {"usr/share/demo/a.jpg": b"A", "usr/share/demo/b.jpg": b"B"},
                                os.path.join(tmp, "demo.deb"), symlinks=[("usr/share/demo/link.jpg", "a.jpg")])
        got = more_debian.deb_members(deb, ["usr/share/demo/a.jpg", "usr/share/demo/link.jpg", "usr/share/demo/none.jpg"])
        self.assertEqual(got, {"usr/share/demo/a.jpg": b"A"})


if __name__ == "__main__":
    unittest.main()
