#!/usr/bin/env python3
"""The outline of one photo fitted upright and turned by a quarter turn either way, side by side.

    tools/outlineeval/turnsheet.py PHOTO.jpg SHEET.png FITOUTLINE [FITOUTLINE ...]

Each fitoutline program (a build's build/bin/fitoutline, for instance before and after a change)
fits the photo as it is and turned 90 degrees clockwise and counter-clockwise (detector, key sheet,
locator, five stages). One panel a program: the face enlarged twice with the upright outline
(green), the clockwise one (red) and the counter-clockwise one (blue), both mapped back upright.
The mean and largest distance of the turned outlines from the upright one are printed.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def read_ppm(path):
    data = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, bytearray(parts[4][: w * h * 3])


def write_png(path, w, h, px):
    raw = b"".join(b"\0" + bytes(px[y * w * 3 : (y + 1) * w * 3]) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def turned(w, h, px, turn):
    """turn 1: clockwise, 3: counter-clockwise."""
    out = bytearray(len(px))
    for y in range(h):
        for x in range(w):
            nx, ny = (h - 1 - y, x) if turn == 1 else (y, w - 1 - x)
            out[(ny * h + nx) * 3 : (ny * h + nx) * 3 + 3] = px[(y * w + x) * 3 : (y * w + x) * 3 + 3]
    return h, w, out


def fit(program, png, model):
    args = [program, png, png + ".fit.png"] + (["--model", model] if model else [])
    out = subprocess.run(args, capture_output=True, text=True).stdout
    nums = [int(v) for line in out.splitlines()
            if line.strip() and all(c.isdigit() or c == " " for c in line) for v in line.split()]
    return [(nums[2 * i], nums[2 * i + 1]) for i in range(95)] if len(nums) >= 190 else None


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    photo, sheet, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    w, h, px = read_ppm(photo)
    tmp = tempfile.mkdtemp()
    inputs = {0: (w, h, px), 1: turned(w, h, px, 1), 3: turned(w, h, px, 3)}
    for t, (tw, th, tp) in inputs.items():
        write_png(os.path.join(tmp, "t%d.png" % t), tw, th, tp)
    back = {0: lambda x, y: (x, y), 1: lambda x, y: (y, h - 1 - x), 3: lambda x, y: (w - 1 - y, x)}
    colours = {0: (0, 230, 0), 1: (255, 40, 40), 3: (60, 120, 255)}
    fits = []
    for program in programs:
        model = os.path.join(os.path.dirname(os.path.abspath(program)), "KarvexData", "outline.dat")
        got = {}
        for t in inputs:
            pts = fit(program, os.path.join(tmp, "t%d.png" % t), model if os.path.exists(model) else None)
            if pts:
                got[t] = [back[t](x, y) for x, y in pts]
        fits.append(got)
        for t in (1, 3):
            if 0 in got and t in got:
                d = [math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(got[t], got[0])]
                print("%s: turned %s, from the upright outline: mean %.2f, largest %.2f pixels"
                      % (program, "clockwise" if t == 1 else "counter-clockwise", sum(d) / 95, max(d)))
    # The face's box from the upright outlines, widened by a tenth.
    allpts = [p for got in fits for p in got.get(0, [])]
    x0, x1 = min(p[0] for p in allpts), max(p[0] for p in allpts)
    y0, y1 = min(p[1] for p in allpts), max(p[1] for p in allpts)
    m = (x1 - x0) // 10
    x0, y0, x1, y1 = max(0, x0 - m), max(0, y0 - m), min(w, x1 + m), min(h, y1 + m)
    z, gap = 2, 8
    pw, ph = (x1 - x0) * z, (y1 - y0) * z
    W = len(fits) * pw + (len(fits) - 1) * gap
    out = bytearray(b"\xff" * (W * ph * 3))
    for k, got in enumerate(fits):
        ox = k * (pw + gap)
        for y in range(ph):
            for x in range(pw):
                s = ((y0 + y // z) * w + x0 + x // z) * 3
                d = (y * W + ox + x) * 3
                out[d : d + 3] = px[s : s + 3]
        for t in (0, 1, 3):
            for (px_, py_) in got.get(t, []):
                cx, cy = (px_ - x0) * z + z // 2, (py_ - y0) * z + z // 2
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        if 0 <= cx + dx < pw and 0 <= cy + dy < ph:
                            d = ((cy + dy) * W + ox + cx + dx) * 3
                            out[d : d + 3] = bytes(colours[t])
    write_png(sheet, W, ph, out)


if __name__ == "__main__":
    main()
