import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { decodeRgb, loopbackOnly, serveModels } from '../io.mjs';

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'teacher2-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('only plain http to 127.0.0.1 gets through', async () => {
  const seen = [];
  const guarded = loopbackOnly(async (u) => { seen.push(String(u)); return 'ok'; });
  assert.equal(await guarded('http://127.0.0.1:4000/blazeface.json'), 'ok');
  for (const url of ['https://cdn.jsdelivr.net/npm/x', 'http://localhost:4000/a', 'http://127.0.0.1.example.com/a',
    'https://127.0.0.1:4000/a', 'file:///etc/passwd', 'http://[::1]:4000/a', 'not a url']) {
    await assert.rejects(guarded(url), /network access refused/, url);
  }
  assert.deepEqual(seen, ['http://127.0.0.1:4000/blazeface.json']);
});

test('the model server hands out the folder\'s model files and nothing else', async (t) => {
  const dir = tempDir(t);
  const models = path.join(dir, 'models');
  fs.mkdirSync(models);
  fs.writeFileSync(path.join(models, 'face.json'), '{"a":1}');
  fs.writeFileSync(path.join(models, 'face.bin'), Buffer.from([1, 2, 3]));
  fs.writeFileSync(path.join(models, 'notes.txt'), 'not a model');
  fs.writeFileSync(path.join(dir, 'secret.json'), '{"secret":1}');
  const server = await serveModels(models);
  t.after(() => server.close());
  const { address, port } = server.address();
  assert.equal(address, '127.0.0.1');
  const get = (p, init) => fetch(`http://127.0.0.1:${port}${p}`, init);

  const json = await get('/face.json');
  assert.equal(json.status, 200);
  assert.equal(await json.text(), '{"a":1}');
  assert.deepEqual([...new Uint8Array(await (await get('/face.bin')).arrayBuffer())], [1, 2, 3]);
  for (const p of ['/notes.txt', '/../secret.json', '/%2e%2e/secret.json', '/..%2fsecret.json', '/%E0%A4%A', '/', '/sub/face.json']) {
    const r = await get(p);
    assert.equal(r.status, 404, p);
    await r.arrayBuffer();
  }
  const post = await get('/face.json', { method: 'POST', body: 'x' });
  assert.equal(post.status, 404);
});

test('photos decode to 8-bit RGB in stored pixel order', (t) => {
  const dir = tempDir(t);
  // A PPM whose header carries comments, as some writers put them there.
  const ppm = path.join(dir, 'c.ppm');
  fs.writeFileSync(ppm, Buffer.concat([Buffer.from('P6\n# made by hand\n2 # width\n1\n255\n'), Buffer.from([10, 20, 30, 200, 210, 220])]));
  const a = decodeRgb(ppm);
  assert.deepEqual([a.w, a.h, ...a.rgb], [2, 1, 10, 20, 30, 200, 210, 220]);

  // Grey PNG with a comment chunk, 3 x 2: every pixel becomes three equal bytes.
  const png = path.join(dir, 'g.png');
  execFileSync('convert', ['-size', '3x2', 'gradient:white-black', '-colorspace', 'Gray', '-set', 'comment', 'hello', png]);
  const g = decodeRgb(png);
  assert.equal(g.w, 3);
  assert.equal(g.h, 2);
  assert.equal(g.rgb.length, 18);
  for (let i = 0; i < 18; i += 3) assert.ok(g.rgb[i] === g.rgb[i + 1] && g.rgb[i] === g.rgb[i + 2]);
  assert.ok(g.rgb[0] > g.rgb[15], 'top row is lighter than the bottom row');

  const bad = path.join(dir, 'bad.jpg');
  fs.writeFileSync(bad, 'not a picture');
  assert.throws(() => decodeRgb(bad));
});
