// Pure helpers of the second face teacher: manifest rows, box geometry, head pose from face-mesh
// landmarks, calibration of mesh boxes to the first teacher's boxes, and the rule that merges both
// teachers' answers. No I/O here, so the tests can run without the models.

import path from 'node:path';

// Landmark numbers of the 468-point face mesh.
export const MESH = Object.freeze({
  noseTip: 1,
  rightEyeOuter: 33, // the subject's right eye: image left on a frontal face
  rightEyeInner: 133,
  leftEyeOuter: 263,
  leftEyeInner: 362,
  mouthRight: 61,
  mouthLeft: 291,
  chin: 152,
  forehead: 10,
  rightCheek: 234,
  leftCheek: 454,
});

export const MESH_POINTS = 468;

const DEG = 180 / Math.PI;

// ---- manifest ---------------------------------------------------------------------------------

// Parses manifest text into rows { path, split, kind, source, boxes: [[l,t,r,b], ...], pose }.
// Comment and empty lines are skipped; a malformed line throws with its line number.
export function parseManifest(text) {
  const rows = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i].replace(/\r$/, '');
    if (line === '' || line.startsWith('#')) continue;
    const f = line.split('\t');
    if (f.length < 4) throw new Error(`manifest line ${i + 1}: expected at least 4 tab-separated fields`);
    const nums = (f[4] ?? '').trim() === '' ? [] : f[4].trim().split(/\s+/).map(Number);
    if (nums.length % 4 !== 0 || nums.some((n) => !Number.isInteger(n))) {
      throw new Error(`manifest line ${i + 1}: boxes must be groups of four integers`);
    }
    const boxes = [];
    for (let k = 0; k < nums.length; k += 4) boxes.push(nums.slice(k, k + 4));
    rows.push({ path: f[0], split: f[1], kind: f[2], source: f[3], boxes });
  }
  return rows;
}

// One manifest line (no newline): path split kind source boxes pose. `pose` holds one
// [yaw, roll, pitch] per box, in degrees.
export function formatRow(row) {
  const boxes = row.boxes.map((b) => b.map((v) => String(Math.round(v))).join(' ')).join(' ');
  const pose = (row.pose ?? []).map((p) => p.map((v) => v.toFixed(1)).join(' ')).join(' ');
  return [row.path, row.split, row.kind, row.source, boxes, pose].join('\t');
}

// The photo's absolute path, refusing rows that would leave the cache folder.
export function photoPath(cacheDir, rel) {
  if (rel === '' || path.isAbsolute(rel) || rel.split(/[\\/]/).includes('..') || rel.includes('\0')) {
    throw new Error(`manifest path outside the cache: ${JSON.stringify(rel)}`);
  }
  return path.join(cacheDir, rel);
}

// Rows the teacher labels: training photos with faces but no trusted boxes.
export function wantsLabel(row) {
  return row.split === 'train' && (row.kind === 'unlabelled' || row.kind === 'teacher');
}

// Rows of the tuning or test splits whose boxes were checked by eye (kind faces), for outline points
// that measure without training: only the splits named.
export function wantsHeldOutLabel(row, splits) {
  return row.split !== 'train' && splits.includes(row.split) && row.kind === 'faces' && row.boxes.length > 0;
}

// ---- tiling ---------------------------------------------------------------------------------

// The detector sees the photo shrunk to 256 pixels a side, where small faces vanish; so large
// photos are also searched in overlapping tiles. Returns [x, y, w, h] of the whole photo first,
// then of tiles `size` wide at `size / 2` steps (the last row and column flush with the photo's
// edge), when the photo's longer side exceeds `minSide`.
export function tiles(w, h, size = 512, minSide = 800) {
  const out = [[0, 0, w, h]];
  if (Math.max(w, h) <= minSide) return out;
  const starts = (len) => {
    if (len <= size) return [0];
    const v = [];
    for (let x = 0; x + size < len; x += size / 2) v.push(x);
    v.push(len - size);
    return v;
  };
  for (const y of starts(h)) for (const x of starts(w)) out.push([x, y, Math.min(size, w), Math.min(size, h)]);
  return out;
}

// True when a face box found in a tile is cut by one of the tile's inner edges (edges that are
// not the photo's own), with `margin` pixels of slack: such a face is found whole in a
// neighbouring tile or in the whole photo.
export function cutByTile(box, tile, w, h, margin = 2) {
  const [x, y, tw, th] = tile;
  return (x > 0 && box[0] < x + margin) || (y > 0 && box[1] < y + margin)
    || (x + tw < w && box[2] > x + tw - margin) || (y + th < h && box[3] > y + th - margin);
}

// ---- geometry ---------------------------------------------------------------------------------

// Intersection over union of two [l, t, r, b] boxes (right and bottom exclusive).
export function iou(a, b) {
  const w = Math.min(a[2], b[2]) - Math.max(a[0], b[0]);
  const h = Math.min(a[3], b[3]) - Math.max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0;
  const inter = w * h;
  const union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter;
  return union > 0 ? inter / union : 0;
}

function mid(p, q) {
  return [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
}

// Head pose of one face in degrees, from its mesh (array of [x, y, ...] in photo pixels) and the
// library's rotation angles (radians, from the mesh's depth):
// - yaw: positive when the nose points to the photo's right (the library's yaw negated);
// - roll: angle of the line from the subject's right eye to the left eye, positive clockwise in the
//   photo (y grows downwards);
// - pitch: positive when the face tilts up (the library's pitch negated).
export function poseFromMesh(mesh, angle) {
  const eR = mid(mesh[MESH.rightEyeOuter], mesh[MESH.rightEyeInner]);
  const eL = mid(mesh[MESH.leftEyeOuter], mesh[MESH.leftEyeInner]);
  const roll = Math.atan2(eL[1] - eR[1], eL[0] - eR[0]);
  return { yaw: -angle.yaw * DEG + 0, roll: roll * DEG, pitch: -angle.pitch * DEG + 0 };
}

// Drops faces whose box overlaps a better-scored face's box by `maxIoU` or more (the detector
// sometimes reports parts of a large face as further faces, which the mesh then fits).
export function suppressOverlaps(faces, maxIoU = 0.3) {
  const order = faces.map((f, i) => i).sort((a, b) => faces[b].score - faces[a].score || a - b);
  const kept = [];
  for (const i of order) {
    if (kept.every((k) => iou(faces[k].box, faces[i].box) < maxIoU)) kept.push(i);
  }
  return kept.sort((a, b) => a - b).map((i) => faces[i]);
}

// Roll-independent measure of a mesh: centre in photo pixels and size (eye-midpoint to chin
// height in the face's own frame), which stays put when the head turns sideways.
export function meshFrame(mesh) {
  const eR = mid(mesh[MESH.rightEyeOuter], mesh[MESH.rightEyeInner]);
  const eL = mid(mesh[MESH.leftEyeOuter], mesh[MESH.leftEyeInner]);
  const o = mid(eR, eL);
  const chin = mesh[MESH.chin];
  const size = Math.hypot(chin[0] - o[0], chin[1] - o[1]);
  return { cx: o[0], cy: o[1], size, roll: Math.atan2(eL[1] - eR[1], eL[0] - eR[0]) };
}

// A square box from a mesh frame: its centre moved along the face's down axis by dy * size and
// sideways by dx * size, side k * size. The box stays axis-aligned: turning the photo by -roll
// around the box centre makes the face upright inside it.
export function boxFromFrame(fr, cal) {
  const dx = cal.dx * fr.size, dy = cal.dy * fr.size;
  const c = Math.cos(fr.roll), s = Math.sin(fr.roll);
  const cx = fr.cx + dx * c - dy * s;
  const cy = fr.cy + dx * s + dy * c;
  const side = Math.max(1, Math.round(cal.k * fr.size));
  const l = Math.round(cx - side / 2), t = Math.round(cy - side / 2);
  return [l, t, l + side, t + side];
}

function median(v) {
  if (v.length === 0) return NaN;
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// Fallback calibration: what the collected photos gave (313 frontal faces both teachers found).
export const DEFAULT_CAL = Object.freeze({ dx: 0, dy: 0.26, k: 1.38 });

// Fits dx, dy, k so that mesh boxes of upright frontal faces land on the first teacher's boxes.
// `pairs` holds { frame, box } of faces the two teachers both found (matched loosely);
// each parameter is the median over the pairs. Too few pairs give the default.
export function fitCalibration(pairs, minPairs = 8) {
  if (pairs.length < minPairs) return { ...DEFAULT_CAL, pairs: pairs.length, fitted: false };
  const dx = [], dy = [], k = [];
  for (const { frame: fr, box: b } of pairs) {
    const bx = (b[0] + b[2]) / 2 - fr.cx, by = (b[1] + b[3]) / 2 - fr.cy;
    const c = Math.cos(-fr.roll), s = Math.sin(-fr.roll);
    dx.push((bx * c - by * s) / fr.size);
    dy.push((bx * s + by * c) / fr.size);
    k.push((b[2] - b[0] + b[3] - b[1]) / 2 / fr.size);
  }
  return { dx: median(dx), dy: median(dy), k: median(k), pairs: pairs.length, fitted: true };
}

// ---- merging the two teachers ------------------------------------------------------------------

// Pose buckets used for reporting and for deciding which faces the first teacher cannot see.
export function poseBucket(pose, opt = DEFAULT_MERGE) {
  if (Math.abs(pose.yaw) >= opt.profileYaw) return pose.yaw > 0 ? 'profile-right' : 'profile-left';
  if (Math.abs(pose.yaw) >= opt.turnedYaw) return pose.yaw > 0 ? 'turned-right' : 'turned-left';
  if (Math.abs(pose.roll) >= opt.rolledRoll) return pose.roll > 0 ? 'roll+' : 'roll-';
  return 'frontal';
}

export const DEFAULT_MERGE = Object.freeze({
  agreeIoU: 0.5, // both teachers answered: keep the box only if they agree this well
  matchIoU: 0.3, // below this a mesh box and a first-teacher box are taken as different faces
  minScore: 0.8, // confidence floor of a face only this teacher found
  turnedYaw: 20, // |yaw| from here on counts as turned away from frontal (the mesh tends to under-read large turns)
  profileYaw: 45,
  rolledRoll: 15,
});

// Merges one photo. `hog`: the first teacher's boxes; `faces`: this teacher's faces
// { box, score, pose }. Returns the kept boxes (each { box, pose, from }) and counts of what was
// dropped. Pairs are matched one to one, best overlap first.
// - matched (IoU >= matchIoU): kept when IoU >= agreeIoU (the first teacher's box, this
//   teacher's pose), else dropped as a disagreement;
// - only the first teacher: dropped (nobody confirms it);
// - only this teacher: kept when its score reaches the floor and its pose is one the first
//   teacher cannot see (turned, profile or rolled); an upright frontal face the first teacher
//   missed is dropped.
export function mergePhoto(hog, faces, opt = DEFAULT_MERGE) {
  const cand = [];
  for (let i = 0; i < hog.length; ++i) {
    for (let j = 0; j < faces.length; ++j) {
      const v = iou(hog[i], faces[j].box);
      if (v >= opt.matchIoU) cand.push([v, i, j]);
    }
  }
  cand.sort((a, b) => b[0] - a[0] || a[1] - b[1] || a[2] - b[2]);
  const hogUsed = new Array(hog.length).fill(false);
  const faceUsed = new Array(faces.length).fill(false);
  const kept = [];
  const dropped = { disagree: 0, hogOnly: 0, lowScore: 0, frontalOnly: 0 };
  for (const [v, i, j] of cand) {
    if (hogUsed[i] || faceUsed[j]) continue;
    hogUsed[i] = faceUsed[j] = true;
    if (v >= opt.agreeIoU) kept.push({ box: hog[i], pose: faces[j].pose, from: 'both', iou: v });
    else dropped.disagree++;
  }
  dropped.hogOnly = hogUsed.filter((u) => !u).length;
  for (let j = 0; j < faces.length; ++j) {
    if (faceUsed[j]) continue;
    const f = faces[j];
    if (f.score < opt.minScore) dropped.lowScore++;
    else if (poseBucket(f.pose, opt) === 'frontal') dropped.frontalOnly++;
    else kept.push({ box: f.box, pose: f.pose, from: 'mesh' });
  }
  return { kept, dropped };
}

// Faces of one photo the first teacher's boxes should be calibrated on: upright, frontal, good
// score, matched to exactly one box at the looser overlap.
export function calibrationPairs(hog, frames, opt = { yaw: 15, roll: 10, score: 0.9 }) {
  const pairs = [];
  for (const f of frames) {
    if (Math.abs(f.pose.yaw) > opt.yaw || Math.abs(f.pose.roll) > opt.roll || f.score < opt.score) continue;
    const rough = boxFromFrame(f.frame, DEFAULT_CAL);
    const hits = hog.filter((b) => iou(b, rough) >= 0.25);
    if (hits.length === 1) pairs.push({ frame: f.frame, box: hits[0] });
  }
  return pairs;
}
