// Prints the second teacher's iris circles (the mesh's iris points: centre and the mean distance of
// its four rim points) for each face of the photos named, to hold against `makeupfx iriseval`.
//
//   node tools/makeupfx/teacher-iris.mjs <photo>...
//
// Uses the teacher's install in <cache>/teacher2-node (tools/traindata/teacher/label.sh makes it) and
// its offline model server; writes nothing. Output per face: "<photo> box x y w h iris x y r | x y r",
// the mesh's points 468 (the image's right eye on an upright face) and 473.
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { decodeRgb, lockNetwork, serveModels } from '../traindata/teacher/io.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const cache = process.env.LUMETRIX_TRAIN_CACHE ||
  path.join(process.env.XDG_CACHE_HOME || path.join(process.env.HOME, '.cache'), 'lumetrix-train');
const modulesDir = path.join(cache, 'teacher2-node');
const photos = process.argv.slice(2);
if (photos.length === 0) {
  console.error(`usage: node ${path.relative(process.cwd(), path.join(here, 'teacher-iris.mjs'))} <photo>...`);
  process.exit(2);
}
lockNetwork();
const server = await serveModels(path.join(modulesDir, 'node_modules', '@vladmandic', 'human', 'models'));
try {
  const require = createRequire(path.join(modulesDir, 'package.json'));
  const H = require(path.join(modulesDir, 'node_modules', '@vladmandic', 'human', 'dist', 'human.node-wasm.js'));
  const off = { enabled: false };
  const human = new H.Human({
    backend: 'wasm',
    wasmPath: path.join(modulesDir, 'node_modules', '@tensorflow', 'tfjs-backend-wasm', 'dist') + path.sep,
    modelBasePath: `http://127.0.0.1:${server.address().port}/`,
    debug: false,
    cacheSensitivity: 0,
    face: {
      enabled: true,
      detector: { rotation: true, maxDetected: 64, minConfidence: 0.3, iouThreshold: 0.3, skipFrames: 0, skipTime: 0, minSize: 0 },
      mesh: { enabled: true },
      iris: { enabled: true, skipFrames: 0, skipTime: 0 },
      emotion: off, description: off, antispoof: off, liveness: off, attention: off,
    },
    body: off, hand: off, object: off, gesture: off, segmentation: off, filter: off,
  });
  await human.load();
  for (const p of photos) {
    const img = decodeRgb(p);
    const t = human.tf.tensor4d(new Int32Array(img.rgb), [1, img.h, img.w, 3], 'int32');
    const res = await human.detect(t);
    t.dispose();
    for (const f of res.face) {
      if (!f.mesh || f.mesh.length < 478) continue; // no iris points for this face
      const circles = [468, 473].map((c) => {
        const [cx, cy] = f.mesh[c];
        let r = 0;
        for (let k = 1; k <= 4; ++k) r += Math.hypot(f.mesh[c + k][0] - cx, f.mesh[c + k][1] - cy) / 4;
        return `${cx.toFixed(1)} ${cy.toFixed(1)} ${r.toFixed(1)}`;
      });
      console.log(`${path.basename(p)} box ${f.box.map((v) => Math.round(v)).join(' ')} iris ${circles.join(' | ')}`);
    }
  }
} finally {
  server.close();
}
