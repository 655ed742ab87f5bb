// Input and output of the second face teacher that the tests reach without the models: the
// loopback-only network, the model server and photo decoding.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

// A fetch that passes only plain http requests to 127.0.0.1 on to `real` and refuses every
// other address: the library must find everything it needs on our own server.
export function loopbackOnly(real) {
  return (input, init) => {
    let url;
    try {
      url = new URL(String(input?.url ?? input));
    } catch {
      return Promise.reject(new Error(`network access refused: ${String(input)}`));
    }
    if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') {
      return Promise.reject(new Error(`network access refused: ${url.href}`));
    }
    return real(input, init);
  };
}

export function lockNetwork() {
  globalThis.fetch = loopbackOnly(globalThis.fetch);
}

// Serves the model files (and nothing else) of one folder on 127.0.0.1.
export async function serveModels(dir) {
  const allowed = new Set(fs.readdirSync(dir).filter((f) => /^[\w.-]+\.(json|bin)$/.test(f)));
  const server = http.createServer((req, res) => {
    let name = '';
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname.slice(1));
    } catch {
      // a malformed request names no model
    }
    if (req.method !== 'GET' || !allowed.has(name)) {
      res.writeHead(404).end();
      return;
    }
    const type = name.endsWith('.json') ? 'application/json' : 'application/octet-stream';
    res.writeHead(200, { 'content-type': type });
    fs.createReadStream(path.join(dir, name)).pipe(res);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return server;
}

// Decodes a photo to 8-bit RGB with ImageMagick (first frame, no orientation change, as the
// manifest's boxes are in stored pixel order).
export function decodeRgb(file) {
  const ppm = execFileSync('convert', [`${file}[0]`, '-depth', '8', '-colorspace', 'sRGB', '-type', 'TrueColor', 'ppm:-'],
    { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
  let pos = 0;
  const token = () => {
    for (;;) {
      while (pos < ppm.length && /\s/.test(String.fromCharCode(ppm[pos]))) ++pos;
      if (ppm[pos] !== 0x23) break; // '#': comment to end of line
      while (pos < ppm.length && ppm[pos] !== 0x0a) ++pos;
    }
    const start = pos;
    while (pos < ppm.length && !/\s/.test(String.fromCharCode(ppm[pos]))) ++pos;
    return ppm.toString('latin1', start, pos);
  };
  const magic = token(), w = Number(token()), h = Number(token()), max = Number(token());
  ++pos; // the single whitespace after the header
  if (magic !== 'P6' || !(w > 0) || !(h > 0) || max !== 255 || ppm.length - pos < w * h * 3) {
    throw new Error(`${file}: ImageMagick gave no 8-bit RGB picture`);
  }
  return { w, h, rgb: ppm.subarray(pos, pos + w * h * 3) };
}
