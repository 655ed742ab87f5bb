"""Tests of more_debian.py: reading files out of a .deb, and the held-out checks every new photo
must pass.

    python3 -m unittest test_more_debian     (from tools/traindata; ctest runs it with label tools)
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import collect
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


@unittest.skipIf(shutil.which("convert") is None, "ImageMagick's convert is missing")
class HeldoutChecks(unittest.TestCase):
    def test_a_copy_or_a_pasted_face_of_a_held_out_photo_is_left_out(self):
        cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, cache)

        def path(name):
            return os.path.join(cache, name)

        # The held-out photo: a detailed "face" (ImageMagick's wizard) on a plasma background.
        run("convert", "-size", "640x480", "-seed", "1", "plasma:", "wizard:", "-geometry", "+300+100",
            "-composite", path("held.png"))
        box = (300, 100, 300 + 265, 100 + 321)
        # The same photo smaller, and its face pasted smaller onto another background, as JPEG.
        run("convert", path("held.png"), "-resize", "60%", "-quality", "80", path("smaller.jpg"))
        run("convert", "-size", "800x600", "-seed", "2", "plasma:", "(", path("held.png"), "-crop", "265x321+300+100",
            "+repage", "-resize", "45%", ")", "-geometry", "+420+250", "-composite", "-quality", "80", path("pasted.jpg"))
        # Another photo with another detailed object.
        run("convert", "-size", "800x600", "-seed", "3", "plasma:", "logo:", "-geometry", "+0+100", "-composite",
            "-quality", "80", path("other.jpg"))
        hashes = collect.cached_hashes(cache, ["held.png", "pasted.jpg"])
        self.assertFalse(collect.same_photo(hashes["held.png"], hashes["pasted.jpg"]))  # only the keypoints find it

        heldout = [("held.png", "heldout", "faces", "p", [box])]
        got = more_debian.checked_against_heldout(cache, heldout, ["smaller.jpg", "pasted.jpg", "other.jpg"])
        if not got and not more_debian.has_opencv() and not os.path.exists(more_debian.SYSTEM_PYTHON):
            self.skipTest("python3-opencv is missing")
        self.assertEqual(got, ["other.jpg"])


if __name__ == "__main__":
    unittest.main()
