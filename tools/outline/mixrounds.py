#!/usr/bin/python3
"""Mixes two sets of refinement rounds (engine/outline/Refine.h's sections): the rounds of BASE.bin,
with the rows of some points taken from the same round of FROM.bin.

    mixrounds.py OUT.bin BASE.bin FROM.bin [--points 75-94]

Each round of BASE keeps its input shift; a row taken from FROM gets its bias moved by the row's
weights times the difference of the two shifts, so that it gives exactly what it gives in FROM on
the same inputs. Rounds of BASE that FROM has no round for get those rows zero (the round leaves the
points where the round before put them). The default points are the lips (outer 75-86, inner 87-94).
Any section after the rounds (the lid round) is refused: mix the rounds alone.
"""
import argparse
import struct
import sys

import numpy as np

OUTPUTS = 190


def read_rounds(path):
    with open(path, "rb") as f:
        data = f.read()
    rounds, at = [], 0
    while at < len(data):
        magic = data[at:at + 4]
        if magic != b"LRF1":
            sys.exit("%s: section at byte %d is not a round (%r)" % (path, at, magic))
        inputs, outputs = struct.unpack_from("<II", data, at + 4)
        if outputs != OUTPUTS:
            sys.exit("%s: a round with %d outputs" % (path, outputs))
        count = outputs + inputs + outputs * inputs + outputs
        floats = np.frombuffer(data, "<f4", count, at + 12).astype(np.float64)
        at += 12 + 4 * count
        ref, floats = floats[:outputs], floats[outputs:]
        shift, floats = floats[:inputs], floats[inputs:]
        W, bias = floats[:outputs * inputs].reshape(outputs, inputs), floats[outputs * inputs:]
        rounds.append([ref, shift, W.copy(), bias.copy()])
    return rounds


def section(ref, shift, W, bias):
    out = b"LRF1" + struct.pack("<II", len(shift), OUTPUTS)
    for arr in (ref, shift, W.ravel(), bias):
        out += np.asarray(arr, "<f4").tobytes()
    return out


def mix(base, other, points):
    rows = np.array([2 * p + c for p in points for c in (0, 1)])
    out = []
    for i, (ref, shift, W, bias) in enumerate(base):
        W, bias = W.copy(), bias.copy()
        if i < len(other):
            oref, oshift, oW, obias = other[i]
            if not np.allclose(ref, oref, atol=1e-6) or len(oshift) != len(shift):
                sys.exit("round %d: the two files' rounds are in different frames" % (i + 1))
            W[rows] = oW[rows]
            bias[rows] = obias[rows] + oW[rows] @ (shift - oshift)
        else:
            W[rows] = 0.0
            bias[rows] = 0.0
        out.append((ref, shift, W, bias))
    return out


def parse_points(text):
    points = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        try:
            points += range(int(lo), int(hi or lo) + 1)
        except ValueError:
            sys.exit("--points: %r is not an index or a range of them" % part)
    if not points or min(points) < 0 or max(points) > 94:
        sys.exit("--points: indices 0 to 94")
    return points


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("base")
    ap.add_argument("other")
    ap.add_argument("--points", default="75-94")
    a = ap.parse_args()
    mixed = mix(read_rounds(a.base), read_rounds(a.other), parse_points(a.points))
    with open(a.out, "wb") as f:
        for r in mixed:
            f.write(section(*r))
    print("wrote %s (%d rounds)" % (a.out, len(mixed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
