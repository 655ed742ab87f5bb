import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  CONTOUR, EDGE_HEIGHT, GROUPS, alongPolyline, contourHidden, interOcular, keysFromOutline, outlineFromMesh,
} from '../outline.mjs';
import { assignSplits, matchFaces, parsePoints } from '../points.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');
// The teacher's mesh of data/samples/grace_hopper.jpg and the outline placed by hand on that photo.
const { mesh } = JSON.parse(fs.readFileSync(path.join(here, 'grace_hopper-mesh.json'), 'utf8'));
const hand = fs.readFileSync(path.join(root, 'testdata/engine/outline/grace_hopper.txt'), 'utf8')
  .split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#')).map((l) => l.trim().split(/\s+/).map(Number));

const dist = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1]);

function turn(points, deg, o = [250, 250]) {
  const r = (deg * Math.PI) / 180, c = Math.cos(r), s = Math.sin(r);
  return points.map(([x, y]) => [o[0] + (x - o[0]) * c - (y - o[1]) * s, o[1] + (x - o[0]) * s + (y - o[1]) * c]);
}

test('the mapped outline of a real face follows the hand-placed outline of the same photo', () => {
  const P = outlineFromMesh(mesh);
  assert.equal(P.length, 95);
  const io = interOcular(hand);
  // Mean error per feature as a share of the eye distance. The hand-placed brows sit on the rim of
  // the glasses, the teacher's on the brows above it, so brows and contour only get a loose bound:
  // it still catches a feature mapped to the wrong side or in the wrong order.
  const limits = { eyes: 0.05, nose: 0.08, lips: 0.06, edge: 0.13, brows: 0.17 };
  for (const [g, [a, b]] of Object.entries(GROUPS)) {
    let sum = 0;
    for (let i = a; i <= b; ++i) sum += dist(P[i], hand[i]);
    const err = sum / (b - a + 1) / io;
    assert.ok(err < limits[g], `${g}: mean error ${(100 * err).toFixed(1)}% of the eye distance`);
  }
});

test('features keep the outline order: left and right as seen, lids, brows and contour anchors', () => {
  const P = outlineFromMesh(mesh);
  // Image left to right: outer, inner corner of the left eye, inner, outer corner of the right eye.
  assert.ok(P[39][0] < P[45][0] && P[45][0] < P[51][0] && P[51][0] < P[57][0]);
  assert.ok(P[19][0] < P[24][0] && P[29][0] < P[34][0] && P[75][0] < P[81][0] && P[87][0] < P[91][0]);
  // Upper lids above the lower ones, brows' upper edges above their lower edges, brows above eyes.
  for (const [u, l] of [[42, 48], [54, 60], [21, 27], [31, 37], [78, 89], [93, 84]]) {
    assert.ok(P[u][1] < P[l][1], `point ${u} should lie above point ${l}`);
  }
  // The mouth is closed: the inner lip middles meet (within a pixel).
  assert.ok(P[89][1] <= P[93][1] + 1);
  assert.ok(Math.max(P[19][1], P[24][1]) < Math.min(P[40][1], P[44][1]));
  // The nose runs down the left side of the bridge and up the right one.
  assert.ok(P[63][1] < P[64][1] && P[64][1] < P[65][1] && P[74][1] < P[73][1] && P[73][1] < P[72][1]);
  // Contour: the chin is the mesh's chin; 0 and 18 at the eye corners' height, 4 and 14 at 0.9 of
  // the way down to the mouth corners'. The face is first turned level (its eye line is 4 degrees off).
  const eR = [(mesh[33][0] + mesh[133][0]) / 2, (mesh[33][1] + mesh[133][1]) / 2];
  const eL = [(mesh[263][0] + mesh[362][0]) / 2, (mesh[263][1] + mesh[362][1]) / 2];
  const m = turn(mesh, (-Math.atan2(eL[1] - eR[1], eL[0] - eR[0]) * 180) / Math.PI);
  const L = outlineFromMesh(m);
  assert.deepEqual(L[9], m[152]);
  const eyeY = (m[33][1] + m[133][1] + m[362][1] + m[263][1]) / 4;
  const edgeY = eyeY + EDGE_HEIGHT * ((m[61][1] + m[291][1]) / 2 - eyeY);
  for (const [i, y] of [[0, eyeY], [18, eyeY], [4, edgeY], [14, edgeY]]) near(L[i][1], y, 1e-6, `point ${i} height`);
  assert.ok(P[0][0] < P[4][0] && P[4][0] < P[9][0] && P[9][0] < P[14][0] && P[14][0] > P[18][0] - 40);
});

function near(a, b, eps, what) {
  assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} is not within ${eps} of ${b}`);
}

test('a rolled face gives the rolled outline: heights are cut in the face\'s own frame', () => {
  const P = outlineFromMesh(mesh);
  for (const deg of [30, -45, 90]) {
    const R = outlineFromMesh(turn(mesh, deg));
    const want = turn(P, deg);
    for (let i = 0; i < 95; ++i) near(dist(R[i], want[i]), 0, 1e-6, `point ${i} at ${deg} degrees`);
  }
});

test('contour points between anchors share the arc evenly', () => {
  // A mesh whose oval is a circle: the contour then is a run of equal steps on either side.
  const m = mesh.map((p) => [p[0], p[1]]);
  const n = CONTOUR.length, c = [250, 250], r = 100;
  CONTOUR.forEach((v, k) => {
    const a = Math.PI * (1.1 - (1.2 * k) / (n - 1)); // from the upper left down under and up the right
    m[v] = [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a) * -1 + 0];
  });
  m[152] = m[CONTOUR[(n - 1) / 2]];
  const P = outlineFromMesh(m);
  const gaps = (from, to) => { const g = []; for (let i = from; i < to; ++i) g.push(dist(P[i], P[i + 1])); return g; };
  for (const [a, b] of [[0, 4], [4, 9], [9, 14], [14, 18]]) {
    const g = gaps(a, b);
    for (const v of g) near(v, g[0], 0.05 * g[0], `steps ${a}..${b}`);
  }
});

test('a contour folded behind a turned face is told apart', () => {
  assert.equal(contourHidden(outlineFromMesh(mesh)), false);
  assert.equal(contourHidden(outlineFromMesh(turn(mesh, 40))), false);
  // The far side of the oval drawn across the cheek, as the mesh projects it on a head turned away.
  for (const side of [CONTOUR.slice(0, 13), CONTOUR.slice(14)]) {
    const m = mesh.map((p) => [p[0], p[1]]);
    for (const v of side) m[v] = [(m[v][0] + 2 * m[1][0]) / 3, m[v][1]];
    assert.equal(contourHidden(outlineFromMesh(m)), true);
  }
});

test('polyline shares: ends, middle, and a polyline of no length', () => {
  const poly = [[0, 0], [10, 0], [10, 30]];
  assert.deepEqual(alongPolyline(poly, 0), [0, 0]);
  assert.deepEqual(alongPolyline(poly, 1), [10, 30]);
  assert.deepEqual(alongPolyline(poly, 0.5), [10, 10]);
  assert.deepEqual(alongPolyline(poly, 2), [10, 30]);
  assert.deepEqual(alongPolyline([[3, 4], [3, 4]], 0.5), [3, 4]);
  assert.throws(() => outlineFromMesh(mesh.slice(0, 400)), /468/);
});

test('key points are the start shape\'s: point 84 comes back from the lower-lip key', () => {
  const P = outlineFromMesh(mesh);
  const K = keysFromOutline(P);
  assert.equal(K.length, 16);
  for (const [k, p] of [[0, 39], [1, 19], [2, 24], [3, 45], [4, 51], [5, 29], [6, 34], [7, 57], [8, 75], [9, 78],
    [10, 81], [12, 4], [13, 14], [14, 9]]) assert.deepEqual(K[k], P[p]);
  // The start shape puts 84 a third of the upper-to-lower key distance below the lower key.
  near(K[11][1] + (K[11][1] - K[9][1]) / 3, P[84][1], 1e-9, 'point 84 from the keys');
  assert.deepEqual(K[15], [(P[67][0] + P[70][0]) / 2, (P[67][1] + P[70][1]) / 2]);
});

test('splits: every group in one split, shares kept, and no dependence on the input order', () => {
  const counts = new Map();
  for (let g = 0; g < 60; ++g) counts.set(`src${g % 7} dir${g}`, 1 + (g % 5) * 3);
  const a = assignSplits(counts, [0.7, 0.15, 0.15]);
  const b = assignSplits(new Map([...counts].reverse()), [0.7, 0.15, 0.15]);
  assert.deepEqual([...a].sort(), [...b].sort());
  const faces = { train: 0, tune: 0, test: 0 };
  for (const [g, s] of a) faces[s] += counts.get(g);
  const total = faces.train + faces.tune + faces.test;
  for (const [s, share] of [['train', 0.7], ['tune', 0.15], ['test', 0.15]]) {
    near(faces[s] / total, share, 0.05, `${s} share`);
  }
  // Groups above the size limit are training groups; the shares hold among the others.
  counts.set('clip long', 500);
  const c = assignSplits(counts, [0.4, 0.3, 0.3], 40);
  assert.equal(c.get('clip long'), 'train');
  const rest = { train: 0, tune: 0, test: 0 };
  for (const [g, s] of c) if (g !== 'clip long') rest[s] += counts.get(g);
  near(rest.test / total, 0.3, 0.05, 'test share of the small groups');
  // Pinned groups keep their split, big or small, and count towards its share.
  const pinned = new Map([['clip long', 'tune'], ['src0 dir0', 'test'], ['src1 dir1', 'tune']]);
  const d = assignSplits(counts, [0.4, 0.3, 0.3], 40, pinned);
  for (const [g, s] of pinned) assert.equal(d.get(g), s, g);
  const shares = { train: 0, tune: 0, test: 0 };
  for (const [g, s] of d) if (g !== 'clip long') shares[s] += counts.get(g);
  near(shares.test / total, 0.3, 0.05, 'test share with pinned groups');
});

test('kept boxes take mesh faces one to one, best overlap first; the point file reads back', () => {
  const shift = (dx) => mesh.map(([x, y]) => [x + dx, y]);
  const faces = [{ mesh: shift(400) }, { mesh }];
  // Boxes: the first about the unshifted face, the second about the shifted one, the third nowhere.
  const box = [167, 130, 363, 326];
  const res = matchFaces([box, [567, 130, 763, 326], [0, 0, 20, 20]], faces);
  assert.deepEqual(res, [1, 0, -1]);
  // Two boxes on one face: only the better overlap gets it.
  assert.deepEqual(matchFaces([[170, 130, 366, 326], box], faces), [-1, 1]);

  const P = outlineFromMesh(mesh);
  const pairs = (v) => v.map((p) => `${p[0].toFixed(1)} ${p[1].toFixed(1)}`).join(' ');
  const line = ['a/b.jpg', 'test', 'pkg', 'pkg a', box.join(' '), '1.0 -2.0 3.0', pairs(P), pairs(keysFromOutline(P))].join('\t');
  const [row] = parsePoints(`# header\n${line}\n`);
  assert.equal(row.split, 'test');
  assert.deepEqual(row.box, box);
  near(row.points[42][1], P[42][1], 0.05, 'point 42');
  assert.throws(() => parsePoints(line.replace(/\t[^\t]*$/, '\t1 2')), /16/);
});
