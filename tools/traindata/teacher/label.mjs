// Second face teacher for the detector's training photos: MediaPipe's face detector and face mesh
// (through @vladmandic/human, wasm backend), run offline. Models are served to the library from
// 127.0.0.1 by a server of this process; every other fetch is refused.
//
//   node label.mjs --cache DIR [--in manifest-labelled.tsv] [--out manifest-teacher2.tsv]
//                  [--modules DIR] [--raw FILE] [--reuse-raw] [--draw DIR] [--limit N] [--min-score X]
//                  [--held-out tune,test --in manifest-split3.tsv --out FILE --raw FILE]
//
// Reads the training rows with faces but no trusted boxes (kinds unlabelled and teacher), finds
// faces and their head pose, keeps the boxes both teachers agree on plus the turned, profile and
// rolled faces only this one sees, and writes the result as a manifest of `teacher` rows with a
// sixth column of poses (see tools/traindata/README.md).
//
// --held-out labels instead the rows of the named tuning and test splits whose boxes were checked by
// eye (kind faces), keeping their split, for outline points that only measure; it needs its own
// --out and --raw, so the training side's files are never written by it.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import {
  DEFAULT_CAL, DEFAULT_MERGE, MESH_POINTS, boxFromFrame, calibrationPairs, fitCalibration, formatRow, meshFrame,
  mergePhoto, parseManifest, photoPath, poseBucket, poseFromMesh, suppressOverlaps, tiles, cutByTile, wantsLabel,
  wantsHeldOutLabel,
} from './lib.mjs';
import { decodeRgb, lockNetwork, serveModels } from './io.mjs';

function usage(msg) {
  if (msg) console.error(`label.mjs: ${msg}`);
  console.error('usage: node label.mjs --cache DIR [--in FILE] [--out FILE] [--modules DIR] [--raw FILE]'
    + ' [--reuse-raw] [--draw DIR] [--limit N] [--min-score X] [--held-out SPLITS]');
  process.exit(2);
}

function parseArgs(argv) {
  const a = { reuseRaw: false, limit: Infinity, minScore: DEFAULT_MERGE.minScore };
  for (let i = 0; i < argv.length; ++i) {
    const k = argv[i];
    const val = () => (i + 1 < argv.length ? argv[++i] : usage(`${k} needs a value`));
    if (k === '--cache') a.cache = val();
    else if (k === '--in') a.in = val();
    else if (k === '--out') a.out = val();
    else if (k === '--modules') a.modules = val();
    else if (k === '--raw') a.raw = val();
    else if (k === '--reuse-raw') a.reuseRaw = true;
    else if (k === '--draw') a.draw = val();
    else if (k === '--limit') a.limit = Number(val());
    else if (k === '--min-score') a.minScore = Number(val());
    else if (k === '--held-out') a.heldOut = val().split(',');
    else usage(`unknown option ${k}`);
  }
  if (!a.cache) usage('--cache is required');
  if (a.heldOut) {
    if (!a.in || !a.out || !a.raw) usage('--held-out needs its own --in, --out and --raw');
    if (a.heldOut.some((s) => s !== 'tune' && s !== 'test')) usage('--held-out takes tune and test');
    if (/^manifest-teacher2\.tsv$|^teacher2-raw\.jsonl$/.test(path.basename(a.out)) || path.basename(a.raw) === 'teacher2-raw.jsonl') {
      usage('--held-out must not write the training side\'s files');
    }
  }
  a.in ??= path.join(a.cache, 'manifest-labelled.tsv');
  a.out ??= path.join(a.cache, 'manifest-teacher2.tsv');
  a.modules ??= path.join(a.cache, 'teacher2-node');
  a.raw ??= path.join(a.cache, 'teacher2-raw.jsonl');
  if (path.resolve(a.out) === path.resolve(a.in)) usage('--out must not overwrite the input manifest');
  if (!(a.limit > 0)) usage('--limit must be positive');
  if (!(a.minScore >= 0 && a.minScore <= 1)) usage('--min-score must lie in 0..1');
  return a;
}

async function loadHuman(modulesDir, port) {
  const require = createRequire(path.join(modulesDir, 'package.json'));
  const humanDir = path.join(modulesDir, 'node_modules', '@vladmandic', 'human');
  const H = require(path.join(humanDir, 'dist', 'human.node-wasm.js'));
  const wasmDir = path.join(modulesDir, 'node_modules', '@tensorflow', 'tfjs-backend-wasm', 'dist') + path.sep;
  const human = new H.Human({
    backend: 'wasm',
    wasmPath: wasmDir,
    modelBasePath: `http://127.0.0.1:${port}/`,
    debug: false,
    cacheSensitivity: 0, // every photo is new: no reuse of an earlier photo's boxes
    face: {
      enabled: true,
      detector: { rotation: true, maxDetected: 64, minConfidence: 0.3, iouThreshold: 0.3, skipFrames: 0, skipTime: 0, minSize: 0 },
      mesh: { enabled: true, keepInvalid: false },
      iris: { enabled: false }, emotion: { enabled: false }, description: { enabled: false },
      antispoof: { enabled: false }, liveness: { enabled: false }, attention: { enabled: false },
    },
    body: { enabled: false }, hand: { enabled: false }, object: { enabled: false },
    gesture: { enabled: false }, segmentation: { enabled: false }, filter: { enabled: false },
  });
  await human.load();
  if (human.tf.getBackend() !== 'wasm') throw new Error(`wasm backend did not start (got ${human.tf.getBackend()})`);
  return { human, version: human.version };
}

// Runs the teacher on every photo that needs labels; one JSON line per photo.
async function detectAll(args, rows) {
  lockNetwork();
  const server = await serveModels(path.join(args.modules, 'node_modules', '@vladmandic', 'human', 'models'));
  const tmp = `${args.raw}.tmp`;
  const out = fs.openSync(tmp, 'w');
  try {
    const { human, version } = await loadHuman(args.modules, server.address().port);
    console.error(`teacher: human ${version}, backend ${human.tf.getBackend()}, ${rows.length} photos`);
    let n = 0;
    const t0 = Date.now();
    for (const row of rows) {
      let img;
      try {
        img = decodeRgb(photoPath(args.cache, row.path));
      } catch (e) {
        // One unreadable photo should not cost the whole run; it is recorded and counted.
        console.error(`teacher: ${row.path}: skipped, ${e.message.split('\n')[0]}`);
        fs.writeSync(out, `${JSON.stringify({ path: row.path, unreadable: true, faces: [] })}\n`);
        continue;
      }
      const whole = human.tf.tensor4d(new Int32Array(img.rgb), [1, img.h, img.w, 3], 'int32');
      const faces = [];
      try {
        for (const tile of tiles(img.w, img.h)) {
          const [x, y, tw, th] = tile;
          const t = tw === img.w && th === img.h ? whole : human.tf.slice(whole, [0, y, x, 0], [1, th, tw, 3]);
          let res;
          try {
            res = await human.detect(t);
          } finally {
            if (t !== whole) t.dispose();
          }
          if (res.error) throw new Error(`${row.path}: ${res.error}`);
          for (const f of res.face) {
            // A detector box the mesh did not confirm has no landmarks and no pose.
            if (!f.mesh || f.mesh.length < MESH_POINTS || !f.rotation?.angle) continue;
            const box = [f.box[0] + x, f.box[1] + y, f.box[0] + x + f.box[2], f.box[1] + y + f.box[3]];
            if (t !== whole && cutByTile(box, tile, img.w, img.h)) continue;
            faces.push({
              score: f.score, boxScore: f.boxScore, faceScore: f.faceScore, box, angle: f.rotation.angle, tile,
              mesh: f.mesh.slice(0, MESH_POINTS).map((p) => [Math.round((p[0] + x) * 10) / 10, Math.round((p[1] + y) * 10) / 10]),
            });
          }
        }
      } finally {
        whole.dispose();
      }
      fs.writeSync(out, `${JSON.stringify({ path: row.path, w: img.w, h: img.h, faces })}\n`);
      if (++n % 50 === 0) console.error(`teacher: ${n}/${rows.length} photos, ${((Date.now() - t0) / n).toFixed(0)} ms each`);
    }
  } finally {
    fs.closeSync(out);
    server.close();
  }
  fs.renameSync(tmp, args.raw);
}

function readRaw(file) {
  const byPath = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.trim() === '') continue;
    const r = JSON.parse(line);
    byPath.set(r.path, r);
  }
  return byPath;
}

// Draws kept boxes (green: both teachers, blue: this teacher alone) and dropped first-teacher
// boxes (red) for looking at by eye.
function drawPhoto(args, row, kept, hog, faces) {
  fs.mkdirSync(args.draw, { recursive: true });
  const name = row.path.replace(/[\\/]/g, '_').replace(/\.[^.]*$/, '') + '.jpg';
  const draw = [];
  const rect = (b, colour) => draw.push('-stroke', colour, '-draw', `rectangle ${b[0]},${b[1]} ${b[2] - 1},${b[3] - 1}`);
  for (const b of hog) if (!kept.some((k) => k.box === b)) rect(b, 'red');
  for (const f of faces) rect(f.box, 'yellow');
  for (const k of kept) rect(k.box, k.from === 'both' ? 'lime' : 'cyan');
  const labels = [];
  for (const k of kept) {
    labels.push('-stroke', 'none', '-fill', 'white', '-draw',
      `text ${k.box[0]},${Math.max(10, k.box[1] - 3)} 'y${k.pose.yaw.toFixed(0)} r${k.pose.roll.toFixed(0)} p${k.pose.pitch.toFixed(0)}'`);
  }
  execFileSync('convert', [`${photoPath(args.cache, row.path)}[0]`, '-fill', 'none', '-strokewidth', '2', ...draw,
    '-font', 'DejaVu-Sans', '-pointsize', '14', ...labels, path.join(args.draw, name)]);
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const wanted = args.heldOut ? (row) => wantsHeldOutLabel(row, args.heldOut) : wantsLabel;
  const rows = parseManifest(fs.readFileSync(args.in, 'utf8')).filter(wanted).slice(0, args.limit);
  return (async () => {
    if (!args.reuseRaw || !fs.existsSync(args.raw)) await detectAll(args, rows);
    const raw = readRaw(args.raw);

    // Pose and a roll-independent frame of every face; calibrate mesh boxes on frontal pairs.
    let unreadable = 0;
    const photos = rows.map((row) => {
      const r = raw.get(row.path);
      if (!r) throw new Error(`${row.path}: no teacher answer in ${args.raw} (run without --reuse-raw)`);
      if (r.unreadable) unreadable++;
      const all = r.faces.map((f) => {
        const frame = meshFrame(f.mesh);
        return { score: f.boxScore, frame, pose: poseFromMesh(f.mesh, f.angle), box: boxFromFrame(frame, DEFAULT_CAL) };
      });
      const faces = suppressOverlaps(all);
      return { row, faces, overlap: all.length - faces.length };
    });
    const cal = fitCalibration(photos.flatMap((p) => calibrationPairs(p.row.boxes, p.faces)));
    console.error(`teacher: mesh box calibration dx ${cal.dx.toFixed(3)} dy ${cal.dy.toFixed(3)} k ${cal.k.toFixed(3)}`
      + ` from ${cal.pairs} frontal pairs${cal.fitted ? '' : ' (too few: default used)'}`);

    const opt = { ...DEFAULT_MERGE, minScore: args.minScore };
    const lines = [
      '# lumetrix-train manifest 1',
      '# path\tsplit\tkind\tsource\tboxes (left top right bottom, right and bottom exclusive)\tpose per box (yaw roll pitch, degrees)',
      `# second teacher: MediaPipe face detector + mesh; kept where both teachers agree (IoU >= ${opt.agreeIoU})`
      + ` or turned/rolled faces only it finds (score >= ${opt.minScore})`,
    ];
    const stat = { overlap: 0, photos: 0, boxes: 0, both: 0, mesh: 0, disagree: 0, hogOnly: 0, lowScore: 0, frontalOnly: 0, buckets: {} };
    for (const { row, faces, overlap } of photos) {
      for (const f of faces) f.box = boxFromFrame(f.frame, cal);
      stat.overlap += overlap;
      const { kept, dropped } = mergePhoto(row.boxes, faces, opt);
      for (const k of Object.keys(dropped)) stat[k] += dropped[k];
      if (args.draw) drawPhoto(args, row, kept, row.boxes, faces);
      if (kept.length === 0) continue;
      stat.photos++;
      for (const k of kept) {
        stat.boxes++;
        stat[k.from]++;
        const b = poseBucket(k.pose, opt);
        stat.buckets[b] = (stat.buckets[b] ?? 0) + 1;
      }
      lines.push(formatRow({
        path: row.path, split: args.heldOut ? row.split : 'train', kind: 'teacher', source: row.source,
        boxes: kept.map((k) => k.box), pose: kept.map((k) => [k.pose.yaw, k.pose.roll, k.pose.pitch]),
      }));
    }
    const tmp = `${args.out}.tmp`;
    fs.writeFileSync(tmp, `${lines.join('\n')}\n`);
    fs.renameSync(tmp, args.out);
    if (unreadable) console.error(`teacher: ${unreadable} photos could not be read (see above)`);
    console.error(`teacher: ${rows.length} photos read, ${stat.photos} labelled, ${stat.boxes} boxes`
      + ` (${stat.both} agreed, ${stat.mesh} only this teacher); dropped: ${stat.disagree} disagreeing,`
      + ` ${stat.hogOnly} first teacher only, ${stat.lowScore} below the floor, ${stat.frontalOnly} frontal only this teacher, ${stat.overlap} overlapping a better face`);
    console.error(`teacher: pose buckets ${JSON.stringify(stat.buckets)}`);
    console.error(`teacher: wrote ${args.out}`);
  })();
}

main().catch((e) => {
  console.error(`label.mjs: ${e.message}`);
  process.exit(1);
});
