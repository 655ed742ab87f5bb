#!/usr/bin/env python3
"""A photo turned by a few degrees either way and retouched by one or more retouch programs.

    tools/outlineeval/rollsheet.py PHOTO.jpg SHEET.png DEGREES [box=X0,Y0,X1,Y1,ZOOM] RETOUCH [RETOUCH ...] \
        -- [RETOUCH OPTIONS]

The photo is turned counter-clockwise by DEGREES and by -DEGREES about its centre (bilinear, grey
outside) and each retouch program (a build's build/bin/retouch, before and after a change) runs on
both with the options after "--" (a style or single effects: "--lipstick 60:#A0202E"). One row a
turn: the turned photo, then each program's result, cut to the box (default the middle half of the
photo) and enlarged (default twice).
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from turnsheet import read_ppm, write_png  # noqa: E402


def write_bmp(path, w, h, px):
    row = (w * 3 + 3) & ~3
    out = bytearray()
    for y in range(h - 1, -1, -1):
        r = bytearray()
        for x in range(w):
            i = (y * w + x) * 3
            r += bytes((px[i + 2], px[i + 1], px[i]))
        out += r + b"\0" * (row - w * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(out), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(out), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + out)


def read_bmp(path):
    b = open(path, "rb").read()
    off = struct.unpack_from("<I", b, 10)[0]
    w, h = struct.unpack_from("<ii", b, 18)
    row, flip, h = (w * 3 + 3) & ~3, h > 0, abs(h)
    px = bytearray(w * h * 3)
    for y in range(h):
        sy = h - 1 - y if flip else y
        for x in range(w):
            i, j = off + sy * row + x * 3, (y * w + x) * 3
            px[j], px[j + 1], px[j + 2] = b[i + 2], b[i + 1], b[i]
    return w, h, px


def turned(w, h, px, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    cx, cy = w / 2.0, h / 2.0
    out = bytearray(len(px))
    for y in range(h):
        for x in range(w):
            sx, sy = cx + c * (x - cx) - s * (y - cy), cy + s * (x - cx) + c * (y - cy)
            x0, y0 = int(math.floor(sx)), int(math.floor(sy))
            j = (y * w + x) * 3
            if x0 < 0 or y0 < 0 or x0 + 1 >= w or y0 + 1 >= h:
                out[j : j + 3] = b"\x80\x80\x80"
                continue
            fx, fy = sx - x0, sy - y0
            for k in range(3):
                def at(xx, yy):
                    return px[(yy * w + xx) * 3 + k]
                top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx
                bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx
                out[j + k] = int(top + (bottom - top) * fy + 0.5)
    return out


def main():
    if "--" not in sys.argv or len(sys.argv) < 6:
        sys.exit(__doc__)
    cut = sys.argv.index("--")
    photo, sheet, degrees, programs = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4:cut]
    options = sys.argv[cut + 1 :]
    w, h, px = read_ppm(photo)
    tmp = tempfile.mkdtemp()
    x0, y0, x1, y1, z = w // 4, h // 4, w - w // 4, h - h // 4, 2
    if programs and programs[0].startswith("box="):
        x0, y0, x1, y1, z = (int(v) for v in programs.pop(0)[4:].split(","))
    gap = 8
    pw, ph = (x1 - x0) * z, (y1 - y0) * z
    columns = 1 + len(programs)
    W, H = columns * pw + (columns - 1) * gap, 2 * ph + gap
    out = bytearray(b"\xff" * (W * H * 3))
    for r, d in enumerate((degrees, -degrees)):
        panels = [turned(w, h, px, d)]
        src = os.path.join(tmp, "in%d.bmp" % r)
        write_bmp(src, w, h, panels[0])
        for k, program in enumerate(programs):
            dst = os.path.join(tmp, "out%d-%d.bmp" % (r, k))
            subprocess.run([program, src, dst, "--quiet"] + options, check=True)
            panels.append(read_bmp(dst)[2])
        for c, p in enumerate(panels):
            ox, oy = c * (pw + gap), r * (ph + gap)
            for y in range(ph):
                for x in range(pw):
                    s = ((y0 + y // z) * w + x0 + x // z) * 3
                    dd = ((oy + y) * W + ox + x) * 3
                    out[dd : dd + 3] = p[s : s + 3]
    write_png(sheet, W, H, out)


if __name__ == "__main__":
    main()
