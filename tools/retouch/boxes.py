"""Boxes (left, top, right, bottom) of the fit check's scripts."""


def iou(a, b):
    """Intersection over union of two boxes."""
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)


def split_rows(manifest, split):
    """The photos of one split with their true boxes: (path, kind, boxes). Crops and unlabelled
    photos, which hold faces without true boxes, and reserved sources are left out."""
    # tools/traindata's manifest reader; the caller has put that folder on the path.
    from collect import read_manifest, reserved
    rows = []
    for f in read_manifest(manifest):
        if f[1] != split or f[2] in ("crop", "unlabelled") or reserved(f[3], f[0]):
            continue
        nums = [int(x) for x in f[4].split()]
        rows.append((f[0], f[2], [tuple(nums[i:i + 4]) for i in range(0, len(nums) - 3, 4)]))
    return rows
