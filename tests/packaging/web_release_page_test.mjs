// The web page's release as a web server hands it out: unpacked under a
// sub-path, each file sent as its gzip-compressed copy (Content-Encoding:
// gzip) with its own type, .wasm as application/wasm, as a server that sends
// precompressed files does. In Chromium, a scripted run of the page reaches
// its last frame, every file it asks for is found under the sub-path, and the
// page names the release's version.
//
//   node web_release_page_test.mjs --tarball quorview-web-VERSION.tar.gz --version VERSION [--chromium PATH]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { chromiumAndDriver, option, sayMissing, startBrowser } from '../host/web/chromium.mjs';

const tarball = option('--tarball');
const version = option('--version');
const missing = sayMissing('web release test');
if (!tarball || !fs.existsSync(tarball)) missing(`no release at ${tarball}`);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-web-release-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
execFileSync('tar', ['-xzf', tarball, '-C', scratch]);
const release = path.join(scratch, `quorview-web-${version}`);
if (!fs.existsSync(path.join(release, 'index.html'))) missing(`${tarball} holds no quorview-web-${version}/index.html`);
const chromium = await chromiumAndDriver(missing);

const PREFIX = '/games/quorview/';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.png': 'image/png' };
const answered = [];  // [path, status, how it was sent]
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const send = (status, how, headers = {}, body = '') => {
    answered.push([name, status, how]);
    response.writeHead(status, headers);
    response.end(body);
  };
  if (!name.startsWith(PREFIX)) return send(404, 'outside the sub-path');
  let file = name.slice(PREFIX.length) || 'index.html';
  if (file.endsWith('/')) file += 'index.html';
  file = path.join(release, path.normalize('/' + file));
  const type = TYPES[path.extname(file)] || 'application/octet-stream';
  const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
  if (gzip && fs.existsSync(file + '.gz')) {
    return send(200, 'gzip', { 'Content-Type': type, 'Content-Encoding': 'gzip', Vary: 'Accept-Encoding' },
                fs.readFileSync(file + '.gz'));
  }
  if (!fs.existsSync(file)) return send(404, 'not found');
  send(200, 'as it is', { 'Content-Type': type }, fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const address = `http://127.0.0.1:${server.address().port}`;

const browser = await startBrowser(chromium, missing);
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const frames = 120;
  await page.goto(`${address}${PREFIX}?frames=${frames}&keys=${encodeURIComponent('wait 100\n')}`);
  try {
    await page.waitForFunction((frames) => window.quorview && window.quorview.done === frames,
                               { timeout: 60000, polling: 50 }, frames);
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify(window.quorview || null));
    assert.fail(`the scripted run did not reach frame ${frames}: ${state}; page errors: ${errors.join('; ')}`);
  }
  assert.deepEqual(errors, [], 'errors on the page');
  assert.equal(await page.evaluate(() => window.quorview.error), null, 'the page reports a fault');
  const notFound = answered.filter(([, status]) => status !== 200);
  assert.deepEqual(notFound, [], 'files the page asked for and did not find under the sub-path');
  const plain = answered.filter(([, , how]) => how !== 'gzip');
  assert.deepEqual(plain, [], 'files sent without their compressed copy');
  assert.ok(answered.some(([name]) => name.endsWith('.wasm')), 'the engine was fetched');
  const text = await page.evaluate(() => document.documentElement.outerHTML + (window.quorview.version || ''));
  assert.ok(text.includes(version), `the page does not name version ${version}`);
  console.log(`the release runs from ${PREFIX}, every file sent compressed (${answered.length} requests)`);
} finally {
  await browser.close();
  server.close();
}
