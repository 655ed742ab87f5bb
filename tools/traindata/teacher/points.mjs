// The outline teacher's labelled point set: the 95 outline points and 16 key points of every face
// the second teacher kept, mapped from its face mesh (outline.mjs), split into training, tuning and
// test by photo and by source.
//
//   node points.mjs --cache DIR [--raw teacher2-raw.jsonl] [--manifest manifest-teacher2.tsv]
//                   [--out outline-points.tsv] [--shares 0,0.5,0.5] [--big 40] [--pin SOURCE=SPLIT,...]
//
// Reads the mesh of every face from the teacher's raw answers and the kept boxes from its manifest
// (label.sh writes both); a kept box takes the mesh face whose box overlaps it best (IoU >= 0.3,
// one to one). Writes one line per face:
//
//   path  split  source  group  box (l t r b)  pose (yaw roll pitch)  95 points  16 key points
//
// Faces whose far contour the mesh folds behind the face (outline.mjs contourHidden) are left
// out: their mapped contour would run across the cheek. (points as "x y" pairs with one decimal, space-separated, in photo pixels). Split unit: the
// photo's source (a package), and every face of a source goes to one split, so no photo, no clip
// and no package's people are in two splits. Sources of more than --big faces (the video clips'
// packages) are training sources; the others are taken
// in the order of a hash of their name and each goes to the split that is furthest below its
// share (--shares, of those groups' faces), so the split does not depend on the order of the rows.
// --pin puts the named sources into the named splits before the others are shared out: a source that
// earlier work tuned on stays in tuning when other sources come or go. --held-out reads instead a
// manifest of tuning and test rows (label.mjs --held-out): every face keeps its row's split, and
// --source keeps only the rows of one source.

import fs from 'node:fs';
import path from 'node:path';
import { createHash } from 'node:crypto';
import { DEFAULT_CAL, boxFromFrame, iou, meshFrame, parseManifest } from './lib.mjs';
import { contourHidden, keysFromOutline, outlineFromMesh } from './outline.mjs';

export const SPLITS = Object.freeze(['train', 'tune', 'test']);

// Split unit of a row: its source (a package: one package's photos often show the same people).
export function groupOf(row) {
  return row.source;
}

function hashKey(s) {
  return createHash('sha256').update(s).digest('hex');
}

// Assigns groups (Map name -> face count) to splits; returns Map name -> split. Groups of more than
// `big` faces (long clips of one or two people) go to training: in a tuning or test split they would
// outweigh every other face. The others go, in hash order, each to the split furthest below its
// share of their faces.
export function assignSplits(counts, shares, big = Infinity, pinned = new Map()) {
  const out = new Map();
  const have = shares.map(() => 0);
  let pinnedFaces = 0;
  const small = [...counts.keys()].filter((g) => {
    if (pinned.has(g)) {
      out.set(g, pinned.get(g));
      if (counts.get(g) <= big) {
        have[SPLITS.indexOf(pinned.get(g))] += counts.get(g);
        pinnedFaces += counts.get(g);
      }
      return false;
    }
    if (counts.get(g) <= big) return true;
    out.set(g, SPLITS[0]);
    return false;
  });
  const total = small.reduce((a, g) => a + counts.get(g), 0) + pinnedFaces;
  const order = small.sort((a, b) => (hashKey(a) < hashKey(b) ? -1 : hashKey(a) > hashKey(b) ? 1 : 0));
  for (const g of order) {
    let best = 0, bestGap = -Infinity;
    for (let k = 0; k < shares.length; ++k) {
      const gap = shares[k] * total - have[k];
      if (gap > bestGap) { best = k; bestGap = gap; }
    }
    out.set(g, SPLITS[best]);
    have[best] += counts.get(g);
  }
  return out;
}

// Matches kept boxes to mesh faces one to one, best overlap first; returns per kept box the face
// index or -1. A face's box is its mesh box with the default calibration (the first teacher's
// framing, which the kept boxes follow).
export function matchFaces(kept, faces, minIoU = 0.3) {
  const boxes = faces.map((f) => boxFromFrame(meshFrame(f.mesh), DEFAULT_CAL));
  const cand = [];
  kept.forEach((k, i) => boxes.forEach((b, j) => {
    const v = iou(k, b);
    if (v >= minIoU) cand.push([v, i, j]);
  }));
  cand.sort((a, b) => b[0] - a[0] || a[1] - b[1] || a[2] - b[2]);
  const res = kept.map(() => -1);
  const used = new Set();
  for (const [, i, j] of cand) {
    if (res[i] >= 0 || used.has(j)) continue;
    res[i] = j;
    used.add(j);
  }
  return res;
}

const fmt = (pts) => pts.map((p) => `${p[0].toFixed(1)} ${p[1].toFixed(1)}`).join(' ');

// Reads the point set file back: rows { path, split, source, group, box, pose, points, keys }.
export function parsePoints(text) {
  const rows = [];
  text.split('\n').forEach((line, n) => {
    if (line === '' || line.startsWith('#')) return;
    const f = line.split('\t');
    const nums = (s) => s.trim().split(/\s+/).map(Number);
    const pairs = (v) => { const o = []; for (let i = 0; i < v.length; i += 2) o.push([v[i], v[i + 1]]); return o; };
    if (f.length !== 8) throw new Error(`points line ${n + 1}: expected 8 fields`);
    const points = pairs(nums(f[6])), keys = pairs(nums(f[7]));
    if (points.length !== 95 || keys.length !== 16 || [...points, ...keys].some((p) => !p.every(Number.isFinite))) {
      throw new Error(`points line ${n + 1}: expected 95 and 16 points`);
    }
    rows.push({ path: f[0], split: f[1], source: f[2], group: f[3], box: nums(f[4]), pose: nums(f[5]), points, keys });
  });
  return rows;
}

function usage(msg) {
  if (msg) console.error(`points.mjs: ${msg}`);
  console.error('usage: node points.mjs --cache DIR [--raw FILE] [--manifest FILE] [--out FILE] [--shares a,b,c] [--big N]'
    + ' [--pin SOURCE=SPLIT,...] [--held-out [--source NAME]]');
  process.exit(2);
}

function main(argv) {
  const a = { shares: [0, 0.5, 0.5], big: 40, pin: new Map() };
  for (let i = 0; i < argv.length; ++i) {
    const k = argv[i];
    const val = () => (i + 1 < argv.length ? argv[++i] : usage(`${k} needs a value`));
    if (k === '--cache') a.cache = val();
    else if (k === '--raw') a.raw = val();
    else if (k === '--manifest') a.manifest = val();
    else if (k === '--out') a.out = val();
    else if (k === '--shares') a.shares = val().split(',').map(Number);
    else if (k === '--big') a.big = Number(val());
    else if (k === '--pin') {
      for (const item of val().split(',')) {
        const at = item.lastIndexOf('=');
        if (at <= 0 || !SPLITS.includes(item.slice(at + 1))) usage(`--pin needs SOURCE=SPLIT items, not ${item}`);
        a.pin.set(item.slice(0, at), item.slice(at + 1));
      }
    }
    else if (k === '--held-out') a.heldOut = true;
    else if (k === '--source') a.source = val();
    else usage(`unknown option ${k}`);
  }
  if (!a.cache) usage('--cache is required');
  if (a.heldOut && (!a.raw || !a.manifest || !a.out)) usage('--held-out needs its own --raw, --manifest and --out');
  if (!(a.big >= 1)) usage('--big must be at least 1');
  if (a.shares.length !== 3 || a.shares.some((s) => !(s >= 0)) || Math.abs(a.shares.reduce((x, y) => x + y, 0) - 1) > 1e-6) {
    usage('--shares needs three shares that add up to 1');
  }
  a.raw ??= path.join(a.cache, 'teacher2-raw.jsonl');
  a.manifest ??= path.join(a.cache, 'manifest-teacher2.tsv');
  a.out ??= path.join(a.cache, 'outline-points.tsv');
  // The shared manifests and the teacher's answers are never written here.
  if (/^manifest.*\.tsv$/.test(path.basename(a.out)) || [a.raw, a.manifest].some((f) => path.resolve(f) === path.resolve(a.out))) {
    usage('--out must not name a manifest or an input');
  }

  const raw = new Map();
  for (const line of fs.readFileSync(a.raw, 'utf8').split('\n')) {
    if (line.trim() !== '') { const r = JSON.parse(line); raw.set(r.path, r); }
  }
  const manifestText = fs.readFileSync(a.manifest, 'utf8');
  // Poses of the kept boxes: the manifest's sixth column, three numbers a box.
  const poses = new Map();
  for (const line of manifestText.split('\n')) {
    const f = line.split('\t');
    if (!line.startsWith('#') && f.length >= 6) poses.set(f[0], f[5].trim().split(/\s+/).filter((v) => v !== '').map(Number));
  }
  const faces = [];
  let unmatched = 0, hidden = 0;
  for (const row of parseManifest(manifestText)) {
    // Held-out photos are never labelled for training; --held-out reads only them.
    if (a.heldOut ? row.split === 'train' || !SPLITS.includes(row.split) : row.split !== 'train') continue;
    if (a.source && row.source !== a.source) continue;
    const r = raw.get(row.path);
    if (!r) { unmatched += row.boxes.length; continue; }
    const pose = poses.get(row.path) ?? [];
    const match = matchFaces(row.boxes, r.faces);
    row.boxes.forEach((box, i) => {
      if (match[i] < 0) { unmatched++; return; }
      const points = outlineFromMesh(r.faces[match[i]].mesh);
      if (contourHidden(points)) { hidden++; return; }
      faces.push({
        row, box, points, keys: keysFromOutline(points), group: groupOf(row),
        pose: pose.length >= 3 * (i + 1) ? pose.slice(3 * i, 3 * i + 3) : [0, 0, 0],
      });
    });
  }
  const counts = new Map();
  for (const f of faces) counts.set(f.group, (counts.get(f.group) ?? 0) + 1);
  const split = a.heldOut ? null : assignSplits(counts, a.shares, a.big, a.pin);
  const lines = [
    '# lumetrix-train outline points 1: the second teacher\'s face mesh mapped to the 95-point outline (tools/traindata/teacher/outline.mjs)',
    '# path\tsplit\tsource\tgroup\tbox (l t r b)\tpose (yaw roll pitch)\t95 points (x y)\t16 key points (x y)',
  ];
  const perSplit = Object.fromEntries(SPLITS.map((s) => [s, { faces: 0, photos: new Set(), groups: new Set() }]));
  for (const f of faces) {
    const s = split ? split.get(f.group) : f.row.split;
    lines.push([f.row.path, s, f.row.source, f.group, f.box.join(' '), f.pose.map((v) => v.toFixed(1)).join(' '),
      fmt(f.points), fmt(f.keys)].join('\t'));
    perSplit[s].faces++;
    perSplit[s].photos.add(f.row.path);
    perSplit[s].groups.add(f.group);
  }
  const tmp = `${a.out}.tmp`;
  fs.writeFileSync(tmp, `${lines.join('\n')}\n`);
  fs.renameSync(tmp, a.out);
  for (const s of SPLITS) {
    const p = perSplit[s];
    console.error(`points: ${s}: ${p.faces} faces, ${p.photos.size} photos, ${p.groups.size} groups`);
  }
  if (unmatched) console.error(`points: ${unmatched} kept boxes without a mesh face (left out)`);
  if (hidden) console.error(`points: ${hidden} faces turned so far that the mesh hides their contour (left out)`);
  console.error(`points: wrote ${a.out}`);
}

if (import.meta.url === `file://${process.argv[1]}`) main(process.argv.slice(2));
