#!/usr/bin/python3
"""Where true faces lie in the detector's boxes, for outlineeval --snap-guard.

    guardref.py RUNS.tsv > guard.txt

From the base rows of an `outlineeval --runs` file (the teacher's points in the detected box, upright
faces): the eye and mouth middles, the chin and the eye distance as shares of the box; their mean,
the inverse of their covariance and the 99th percentile of the faces' own Mahalanobis distances.
"""
import sys
import numpy as np

def features(pts, box):
    l, t, r, b = box
    w, h = r - l, b - t
    le = pts[39:51].mean(0); re = pts[51:63].mean(0)
    eye = (le + re) / 2; mouth = pts[75:87].mean(0); chin = pts[9]
    return np.array([(eye[0]-l)/w, (eye[1]-t)/h, (mouth[0]-l)/w, (mouth[1]-t)/h, (chin[1]-t)/h,
                     np.linalg.norm(re-le)/w])

F = []
for line in open(sys.argv[1]):
    if line.startswith('#'): continue
    c = line.rstrip('\n').split('\t')
    if c[2] != 'base' or int(c[5]) != 0: continue
    box = [float(v) for v in c[4].split()]
    t = np.array(c[6].split(), float).reshape(95, 2)
    F.append(features(t, box))
F = np.array(F)
mu = F.mean(0); cov = np.cov(F.T); inv = np.linalg.inv(cov)
d = np.sqrt(np.einsum('ij,jk,ik->i', F - mu, inv, F - mu))
thr = np.percentile(d, 99)
print("# snap guard reference: %d training faces; mean, inverse covariance (row by row), threshold (99th percentile)" % len(F))
print(" ".join("%.9g" % v for v in mu))
for row in inv: print(" ".join("%.9g" % v for v in row))
print("%.9g" % thr)
print("faces %d, mean %s, sd %s, distance median %.3f 99%% %.3f max %.3f" % (len(F), np.round(mu,4), np.round(np.sqrt(np.diag(cov)),4), np.median(d), thr, d.max()), file=sys.stderr)
