#!/usr/bin/env python3
"""Turned copies of one split's photos with faces, for the fit check's choosing sets.

Writes each photo of the split with true boxes (kinds `faces` and `teacher`; no reserved source)
turned by +20 and -20 degrees (bilinear, the canvas grown to hold it, JPEG quality 92) into OUT,
and OUT/manifest-NAME.tsv with the boxes turned with the photo: each box's centre turned, the box
upright at its size, so that its faces are rolled heads with true boxes. Needs Pillow.

    /usr/bin/python3 tools/retouch/turncopies.py ~/.cache/lumetrix-train/manifest-split3.tsv train OUT NAME
"""
import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "traindata"))
from collect import read_manifest, reserved  # noqa: E402  (the manifest's reader; the sources kept for evaluation)


def main():
    manifest, split, out, name = sys.argv[1:5]
    root = os.path.dirname(manifest)
    rows = [f for f in read_manifest(manifest)
            if f[1] == split and f[2] in ("faces", "teacher") and f[4].strip() and not reserved(f[3], f[0])]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "manifest-%s.tsv" % name), "w") as m:
        m.write("# the %s split's photos with faces turned by +-20 degrees, boxes: centres turned, upright at their size\n"
                % split)
        for f in rows:
            img = Image.open(os.path.join(root, f[0])).convert("RGB")
            W, H = img.size
            nums = [int(x) for x in f[4].split()]
            for d in (20, -20):
                t = img.rotate(d, resample=Image.BILINEAR, expand=True)
                w2, h2 = t.size
                a = math.radians(d)
                boxes = []
                for i in range(0, len(nums) - 3, 4):
                    l, tp, r, b = nums[i:i + 4]
                    cx, cy = (l + r) / 2 - W / 2, (tp + b) / 2 - H / 2
                    # Pillow turns counter-clockwise on the screen (y down).
                    nx = cx * math.cos(a) + cy * math.sin(a) + w2 / 2
                    ny = -cx * math.sin(a) + cy * math.cos(a) + h2 / 2
                    hw, hh = (r - l) / 2, (b - tp) / 2
                    boxes += [round(nx - hw), round(ny - hh), round(nx + hw), round(ny + hh)]
                file = "%s_%+d.jpg" % (f[0].replace("/", "__").rsplit(".", 1)[0], d)
                t.save(os.path.join(out, file), quality=92)
                m.write("\t".join([file, split, f[2], f[3], " ".join(map(str, boxes))]) + "\n")
    print(len(rows))


main()
