"""Tests of more_debian.py: reading files out of a .deb (the held-out checks are in test_heldout.py).

    python3 -m unittest test_more_debian     (from tools/traindata; ctest runs it with label tools)
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import more_debian


def run(*cmd):
    subprocess.run(cmd, check=True, capture_output=True)


@unittest.skipIf(shutil.which("dpkg-deb") is None, "dpkg-deb is missing")
class DebMembers(unittest.TestCase):
    def test_reads_only_the_named_regular_files(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        root = os.path.join(tmp, "root")
        demo = os.path.join(root, "usr/share/demo")
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(demo)
        with open(os.path.join(root, "DEBIAN/control"), "w") as f:
            f.write("Package: demo\nVersion: 1\nArchitecture: all\nMaintainer: x <x@example.org>\nDescription: d\n")
        for name, data in (("a.jpg", b"A"), ("b.jpg", b"B")):
            with open(os.path.join(demo, name), "wb") as f:
                f.write(data)
        os.symlink("a.jpg", os.path.join(demo, "link.jpg"))
        deb = os.path.join(tmp, "demo.deb")
        run("dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb)
        got = more_debian.deb_members(deb, ["usr/share/demo/a.jpg", "usr/share/demo/link.jpg", "usr/share/demo/none.jpg"])
        self.assertEqual(got, {"usr/share/demo/a.jpg": b"A"})


if __name__ == "__main__":
    unittest.main()
