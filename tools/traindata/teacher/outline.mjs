// The outline teacher: a fixed mapping from the 468-point face mesh to the engine's 95-point face
// outline and its 16 key points. Pure functions, no I/O (tests run without the models).
//
// Every outline point is either a mesh vertex or a point along a mesh contour (a polyline of
// vertices), placed by its share of the contour's length. Left and right are as seen in the image
// of an upright face: the image's left holds the subject's right eye (mesh 33, 133). The mapping,
// point by point (fractions are shares of the polyline's length from its first vertex):
//
//   0-18   face contour. The mesh's face oval, image left to right over the chin:
//          CONTOUR. In the face's own upright frame (the eye line turned level) four heights
//          are cut out of it: eye height (mean of the four eye corners) on both sides for 0 and
//          18; the face edges 4 and 14 at 0.9 of the way from eye height to the mouth corners'
//          height (where the key-point locator looks for them); the chin 9 is vertex 152. Points
//          1-3, 5-8, 10-13 and 15-17 share the arc between their neighbouring anchors evenly.
//   19-28  brow on the image's left: its outer end 19 is the middle of vertices 70 and 46, its
//          inner end 24 the middle of 107 and 55; 20-23 at 1/5..4/5 of the upper edge
//          (70 63 105 66 107), 25-28 at 1/5..4/5 of the lower edge back (55 65 52 53 46).
//   29-38  brow on the image's right: inner end 29 = middle of 336 and 285, outer end 34 =
//          middle of 300 and 276; 30-33 along the upper edge (336 296 334 293 300), 35-38 back
//          along the lower edge (276 283 282 295 285).
//   39-50  eye on the image's left: outer corner 39 = 33, inner corner 45 = 133; 40-44 at
//          1/6..5/6 of the upper lid (33 246 161 160 159 158 157 173 133), 46-50 at 1/6..5/6 of
//          the lower lid back (133 155 154 153 145 144 163 7 33).
//   51-62  eye on the image's right: inner corner 51 = 362, outer corner 57 = 263; 52-56 along
//          the upper lid (362 398 384 385 386 387 388 466 263), 58-62 back along the lower lid
//          (263 249 390 373 374 380 381 382 362).
//   63-74  nose: 63-65 at 1/4, 1/2, 3/4 of the image-left side of the bridge down to the wing
//          (245 188 174 236 198 209 49 129), 66 the left wing = 129, 67 the left nostril = 79
//          (the nostril's upper rim), 68 and 69 below the tip on either side of the columella =
//          141 and 370, 70 the right nostril = 309, 71 the right wing = 358, 72-74 at 3/4, 1/2,
//          1/4 of the image-right side (465 412 399 456 420 429 279 358), going up.
//   75-86  outer lip line: corners 75 = 61 and 81 = 291, upper-lip middle 78 = 0, lower-lip
//          middle 84 = 17; 76, 77 at 1/3, 2/3 of (61 185 40 39 37 0); 79, 80 of (0 267 269 270
//          409 291); 82, 83 of (291 375 321 405 314 17); 85, 86 of (17 84 181 91 146 61).
//   87-94  inner lip line: corners 87 = 78 and 91 = 308, upper middle 89 = 13, lower middle
//          93 = 14; 88 halfway along (78 191 80 81 82 13), 90 along (13 312 311 310 415 308), 92
//          along (308 324 318 402 317 14), 94 along (14 87 178 88 95 78).
//
// Key points (the locator's order) from the outline: K0..K10 and K12..K14 are the outline points
// the start shape copies them to (39 19 24 45 51 29 34 57 75 78 81, 4 14 9); K11, which the start
// shape moves down by a third of its distance from the upper-lip middle to make point 84, sits 3/4
// of the way from 78 to 84; K15, the nose, is the middle of the nostrils 67 and 70.

export const OUTLINE_POINTS = 95;
export const KEY_POINTS = 16;
export const MESH_VERTICES = 468;

// The mesh's face oval from the image's left temple down over the chin (152) to the right temple.
export const CONTOUR = Object.freeze([
  21, 162, 127, 234, 93, 132, 58, 172, 136, 150, 149, 176, 148, 152,
  377, 400, 378, 379, 365, 397, 288, 361, 323, 454, 356, 389, 251,
]);
export const CHIN = 152;
const EYE_CORNERS = [33, 133, 362, 263];
const MOUTH_CORNERS = [61, 291];
// Share of the way from eye height to mouth height where the face edges 4 and 14 are taken.
export const EDGE_HEIGHT = 0.9;

// Outline point -> outline point of each key point (K11 and K15 are derived, see keysFromOutline).
export const KEY_OUTLINE_POINT = Object.freeze([39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 4, 14, 9, -1]);

// Point runs of the outline's features for drawing: [first, last, closed].
export const OUTLINE_RUNS = Object.freeze([
  [0, 18, false], [19, 28, true], [29, 38, true], [39, 50, true],
  [51, 62, true], [63, 74, false], [75, 86, true], [87, 94, true],
]);

// Point groups of the evaluation.
export const GROUPS = Object.freeze({
  edge: [0, 18], brows: [19, 38], eyes: [39, 62], nose: [63, 74], lips: [75, 94],
});

function mid(p, q) {
  return [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
}

// Polyline of points; the length of each segment and in all.
function lengths(poly) {
  const seg = [];
  let total = 0;
  for (let i = 1; i < poly.length; ++i) {
    const l = Math.hypot(poly[i][0] - poly[i - 1][0], poly[i][1] - poly[i - 1][1]);
    seg.push(l);
    total += l;
  }
  return { seg, total };
}

// The point at share t (0..1) of a polyline's length; a polyline of no length gives its first point.
export function alongPolyline(poly, t) {
  const { seg, total } = lengths(poly);
  if (!(total > 0)) return [poly[0][0], poly[0][1]];
  let want = Math.min(Math.max(t, 0), 1) * total;
  for (let i = 0; i < seg.length; ++i) {
    if (want <= seg[i] || i === seg.length - 1) {
      const f = seg[i] > 0 ? Math.min(want / seg[i], 1) : 0;
      return [poly[i][0] + f * (poly[i + 1][0] - poly[i][0]), poly[i][1] + f * (poly[i + 1][1] - poly[i][1])];
    }
    want -= seg[i];
  }
  return [poly[poly.length - 1][0], poly[poly.length - 1][1]];
}

// `count` points evenly inside a polyline (shares 1/(count+1) .. count/(count+1)).
function inside(poly, count) {
  const out = [];
  for (let k = 1; k <= count; ++k) out.push(alongPolyline(poly, k / (count + 1)));
  return out;
}

function vertices(mesh, ids) {
  return ids.map((i) => [mesh[i][0], mesh[i][1]]);
}

// Cuts a branch of the contour (a polyline running from the chin upward, in the upright frame) at
// height y: returns the polyline from the chin up to the cut, the cut point last. A branch that
// never climbs to y is cut at its top.
function climbTo(branch, y) {
  const out = [branch[0]];
  for (let i = 1; i < branch.length; ++i) {
    const a = branch[i - 1], b = branch[i];
    if (b[1] <= y) {
      const f = a[1] !== b[1] ? (a[1] - y) / (a[1] - b[1]) : 1;
      out.push([a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])]);
      return out;
    }
    out.push(b);
  }
  return out;
}

// The contour points 0-18 from the mesh, worked out in the face's upright frame.
function contour(mesh) {
  const eR = mid(mesh[33], mesh[133]), eL = mid(mesh[263], mesh[362]);
  const o = mid(eR, eL);
  const roll = Math.atan2(eL[1] - eR[1], eL[0] - eR[0]);
  const c = Math.cos(roll), s = Math.sin(roll);
  // Into the frame: turned by -roll around o; and back.
  const up = (p) => [(p[0] - o[0]) * c + (p[1] - o[1]) * s, -(p[0] - o[0]) * s + (p[1] - o[1]) * c];
  const back = (p) => [o[0] + p[0] * c - p[1] * s, o[1] + p[0] * s + p[1] * c];
  const meanY = (ids) => ids.reduce((a, i) => a + up(mesh[i])[1], 0) / ids.length;
  const eyeY = meanY(EYE_CORNERS);
  const edgeY = eyeY + EDGE_HEIGHT * (meanY(MOUTH_CORNERS) - eyeY);
  const line = CONTOUR.map((i) => up(mesh[i]));
  const chinAt = CONTOUR.indexOf(CHIN);
  const left = line.slice(0, chinAt + 1).reverse(); // chin up the image's left side
  const right = line.slice(chinAt); // chin up the image's right side
  const leftEdge = climbTo(left, edgeY), rightEdge = climbTo(right, edgeY);
  const leftTop = climbTo(left, eyeY), rightTop = climbTo(right, eyeY);
  // Chin to edge is the start of chin to eye height; the part above the edge is the rest.
  const upper = (full, edge) => [edge[edge.length - 1], ...full.slice(edge.length - 1)];
  const pts = new Array(19);
  const l4 = leftEdge[leftEdge.length - 1], r14 = rightEdge[rightEdge.length - 1];
  const lTop = upper(leftTop, leftEdge).reverse(); // eye height down to the edge
  const rTop = upper(rightTop, rightEdge); // edge up to eye height
  pts[0] = lTop[0];
  inside(lTop, 3).forEach((p, k) => { pts[1 + k] = p; });
  pts[4] = l4;
  inside([...leftEdge].reverse(), 4).forEach((p, k) => { pts[5 + k] = p; }); // edge down to the chin
  pts[9] = line[chinAt];
  inside(rightEdge, 4).forEach((p, k) => { pts[10 + k] = p; });
  pts[14] = r14;
  inside(rTop, 3).forEach((p, k) => { pts[15 + k] = p; });
  pts[18] = rTop[rTop.length - 1];
  return pts.map(back);
}

// A brow from its outer-end pair, inner-end pair, upper and lower edges (outer to inner).
function brow(mesh, upperIds, lowerIds) {
  const outer = mid(mesh[upperIds[0]], mesh[lowerIds[0]]);
  const inner = mid(mesh[upperIds[upperIds.length - 1]], mesh[lowerIds[lowerIds.length - 1]]);
  const upperLine = [outer, ...vertices(mesh, upperIds), inner];
  const lowerLine = [outer, ...vertices(mesh, lowerIds), inner];
  return { outer, inner, upper: inside(upperLine, 4), lower: inside(lowerLine, 4) };
}

// The 95 outline points ([x, y] each) of one face from its mesh (468 or more [x, y, ...]).
export function outlineFromMesh(mesh) {
  if (!Array.isArray(mesh) || mesh.length < MESH_VERTICES) throw new Error(`a face mesh needs ${MESH_VERTICES} vertices`);
  const P = new Array(OUTLINE_POINTS);
  contour(mesh).forEach((p, i) => { P[i] = p; });

  const bl = brow(mesh, [70, 63, 105, 66, 107], [46, 53, 52, 65, 55]);
  P[19] = bl.outer;
  bl.upper.forEach((p, k) => { P[20 + k] = p; });
  P[24] = bl.inner;
  [...bl.lower].reverse().forEach((p, k) => { P[25 + k] = p; }); // inner back to outer
  const br = brow(mesh, [300, 293, 334, 296, 336], [276, 283, 282, 295, 285]);
  P[29] = br.inner;
  [...br.upper].reverse().forEach((p, k) => { P[30 + k] = p; }); // inner to outer
  P[34] = br.outer;
  br.lower.forEach((p, k) => { P[35 + k] = p; }); // outer back to inner

  const lid = (ids, first) => inside(vertices(mesh, ids), 5).forEach((p, k) => { P[first + k] = p; });
  P[39] = vertices(mesh, [33])[0];
  lid([33, 246, 161, 160, 159, 158, 157, 173, 133], 40);
  P[45] = vertices(mesh, [133])[0];
  lid([133, 155, 154, 153, 145, 144, 163, 7, 33], 46);
  P[51] = vertices(mesh, [362])[0];
  lid([362, 398, 384, 385, 386, 387, 388, 466, 263], 52);
  P[57] = vertices(mesh, [263])[0];
  lid([263, 249, 390, 373, 374, 380, 381, 382, 362], 58);

  const leftSide = vertices(mesh, [245, 188, 174, 236, 198, 209, 49, 129]);
  const rightSide = vertices(mesh, [465, 412, 399, 456, 420, 429, 279, 358]);
  [0.25, 0.5, 0.75].forEach((t, k) => { P[63 + k] = alongPolyline(leftSide, t); });
  [[66, 129], [67, 79], [68, 141], [69, 370], [70, 309], [71, 358]].forEach(([p, v]) => { P[p] = vertices(mesh, [v])[0]; });
  [0.75, 0.5, 0.25].forEach((t, k) => { P[72 + k] = alongPolyline(rightSide, t); });

  const thirds = (ids, first) => inside(vertices(mesh, ids), 2).forEach((p, k) => { P[first + k] = p; });
  [[75, 61], [78, 0], [81, 291], [84, 17]].forEach(([p, v]) => { P[p] = vertices(mesh, [v])[0]; });
  thirds([61, 185, 40, 39, 37, 0], 76);
  thirds([0, 267, 269, 270, 409, 291], 79);
  thirds([291, 375, 321, 405, 314, 17], 82);
  thirds([17, 84, 181, 91, 146, 61], 85);

  const half = (ids, p) => { P[p] = alongPolyline(vertices(mesh, ids), 0.5); };
  [[87, 78], [89, 13], [91, 308], [93, 14]].forEach(([p, v]) => { P[p] = vertices(mesh, [v])[0]; });
  half([78, 191, 80, 81, 82, 13], 88);
  half([13, 312, 311, 310, 415, 308], 90);
  half([308, 324, 318, 402, 317, 14], 92);
  half([14, 87, 178, 88, 95, 78], 94);
  return P;
}

// The 16 key points of the locator's order from an outline (95 [x, y]).
export function keysFromOutline(P) {
  const K = KEY_OUTLINE_POINT.slice(0, 15).map((i) => [P[i][0], P[i][1]]);
  K[11] = [P[78][0] + 0.75 * (P[84][0] - P[78][0]), P[78][1] + 0.75 * (P[84][1] - P[78][1])];
  K.push(mid(P[67], P[70]));
  return K;
}

// True when the mapped face contour runs inside the face: on a head turned far enough, the mesh's
// face oval on the far side lies behind the cheek and nose, and its points project inside the
// visible face. Tested in the face's upright frame: the contour on the image's left (0-4) must stay
// left of the left eye's outer corner (39), that on the right (14-18) right of the right one's (57).
export function contourHidden(P) {
  const roll = Math.atan2(P[57][1] - P[39][1], P[57][0] - P[39][0]);
  const c = Math.cos(roll), s = Math.sin(roll);
  const x = (p) => p[0] * c + p[1] * s;
  for (let i = 0; i <= 4; ++i) if (x(P[i]) >= x(P[39])) return true;
  for (let i = 14; i <= 18; ++i) if (x(P[i]) <= x(P[57])) return true;
  return false;
}

// Eye centres' distance of an outline (the middle of each eye's corners): the inter-ocular distance
// the evaluation measures errors in.
export function interOcular(P) {
  const a = mid(P[39], P[45]), b = mid(P[51], P[57]);
  return Math.hypot(b[0] - a[0], b[1] - a[1]);
}
