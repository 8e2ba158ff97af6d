// What the page's tests share: the page and the recorder found, Debian's
// Chromium started headless and driven over the DevTools protocol, the
// page served on 127.0.0.1, the recorder's pictures made for comparison,
// and the ways a test looks at the page's picture.
//
// Each test file runs as
//   node FILE --page DIR --capture PATH [--chromium PATH]
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { CHROMIUM_FLAGS, chromiumAndDriver, option, sayMissing, startBrowser } from './chromium.mjs';
import { serveFolders } from './static_server.mjs';

export { test, assert };
export const here = path.dirname(fileURLToPath(import.meta.url));

export const pageDir = option('--page');
export const capture = option('--capture');

const missing = sayMissing('web page test');
if (!pageDir || !fs.existsSync(path.join(pageDir, 'quorview-engine.wasm')))
  missing(`the page was not built (no quorview-engine.wasm in ${pageDir}): the build needs Debian's emscripten ` +
          '(scripts/deps installs it)');
if (!capture || !fs.existsSync(capture)) missing(`the recorder is not at ${capture}`);
const chromium = await chromiumAndDriver(missing);

export const ROWS_ABOVE_PROMPT = 19 * 16;  // the DOS prompt after the end goes on text row 19
export const PICTURE_ROWS = 400;
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-web-'));
export const world = { address: '', browser: null, server: null };

// The recorder's pictures of a key script: at the frames `at` names (its
// --at list), else the last. Their URLs, in frame order.
let recordings = 0;
export function record(keys, at) {
  const name = `recording-${++recordings}`;
  const folder = path.join(scratch, name);
  const args = ['--keys', '-', '--png', folder];
  if (at !== undefined) args.push('--at', String(at));
  execFileSync(capture, args, { input: keys, stdio: ['pipe', 'ignore', 'inherit'] });
  return fs.readdirSync(folder).sort().map((file) => `/expected/${name}/${file}`);
}
export const frameOf = (url) => Number(/frame-(\d+)\.png$/.exec(url)[1]);

export async function startChromium() {
  world.browser = await startBrowser(chromium, missing, CHROMIUM_FLAGS);
  return world.browser;
}

// The page's folder at /, the recorder's pictures at /expected/, and any
// `more` folders; `refuse(path)` names the requests answered with 404,
// `drop(path)` those left unanswered (see static_server.mjs).
export function servePage({ more = {}, refuse, drop } = {}) {
  before(async () => {
    ({ server: world.server, address: world.address } =
      await serveFolders({ '/': pageDir, '/expected/': scratch, ...more }, refuse, drop));
    await startChromium();
  });
  after(async () => {
    if (world.browser) await world.browser.close();
    if (world.server) world.server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });
}

// A page of its own, in a browser context of its own (nothing kept from
// another test: no first visit's help seen, no service worker).
export async function openPage(query = '', viewport = { width: 1000, height: 700 }, root = '/',
                               { prepare, context } = {}) {
  const browserContext = context || await world.browser.createBrowserContext();
  const page = await browserContext.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  page.closeAll = async () => { if (!context) await browserContext.close(); else await page.close(); };
  await page.setViewport(viewport);
  if (prepare) await prepare(page);
  await page.goto(world.address + root + query);
  return page;
}

// Waits until `condition` holds in the page; returns what it gave then.
export async function waitFor(page, condition, what, timeout = 20000, ...args) {
  try {
    const held = await page.waitForFunction(condition, { timeout, polling: 50 }, ...args);
    return await held.jsonValue();
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify(window.quorview &&
      { frame: quorview.frame, error: quorview.error, place: quorview.place })).catch(() => 'unknown');
    throw new Error(`${what}: not so after ${timeout} ms (${state}; page errors: ${page.errors.join('; ')})`);
  }
}

export const menuIsUp = (page) => waitFor(page, () => quorview.place.kind === 'menu' && quorview.place.atRest,
                                          'the menu is up and waits for a key');

// How the page's picture (as its save control makes it, 720x400) differs
// from the recorder's PNG at `url`, over the first `rows` rows; with the
// frame the page showed.
export function comparePicture(page, url, rows = PICTURE_ROWS) {
  return page.evaluate(async (url, rows) => {
    const frame = quorview.frame;
    const shownBlob = await quorview.picturePng();
    const pixelsOf = async (blob) => {
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height,
               data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    const shown = await pixelsOf(shownBlob);
    const wanted = await pixelsOf(await (await fetch(url)).blob());
    if (shown.width !== wanted.width || shown.height !== wanted.height)
      return `the picture is ${shown.width}x${shown.height}, the recorder's ${wanted.width}x${wanted.height}`;
    let differing = 0, first = '';
    for (let i = 0; i < shown.width * rows * 4; i += 4) {
      if (shown.data[i] === wanted.data[i] && shown.data[i + 1] === wanted.data[i + 1] &&
          shown.data[i + 2] === wanted.data[i + 2]) continue;
      if (!differing++) {
        const at = i / 4;
        first = ` (first at ${at % shown.width},${Math.floor(at / shown.width)}: ` +
                `${shown.data.slice(i, i + 3).join()} against ${wanted.data.slice(i, i + 3).join()})`;
      }
    }
    return differing ? `${differing} pixels differ at frame ${frame}${first}` : '';
  }, url, rows);
}

export async function expectPicture(page, url, rows) {
  assert.equal(await comparePicture(page, url, rows), '', `the page's picture against ${url}`);
}

// Real time: the picture settles on the recorder's picture of that moment.
export async function expectSettlesOn(page, url, rows, timeout = 30000) {
  const until = Date.now() + timeout;
  let difference;
  do {
    difference = await comparePicture(page, url, rows);
    if (!difference) return;
    await sleep(100);
  } while (Date.now() < until);
  assert.fail(`the page did not settle on ${url} within ${timeout} ms: ${difference}`);
}

export async function tap(page, key) {
  await page.keyboard.down(key);
  await sleep(60);
  await page.keyboard.up(key);
}

// The keys the machine was given, [frame, key, pressed] each, as a key
// script in the recorder's language that gives them at the same frames,
// running on to frame `until`.
export function scriptOf(typed, until) {
  let frame = 0, script = '';
  for (const [at, key, pressed] of typed) {
    if (at > frame) script += `wait ${at - frame}\n`;
    frame = Math.max(frame, at);
    script += `${pressed ? 'press' : 'release'} ${key}\n`;
  }
  if (until + 1 > frame) script += `wait ${until + 1 - frame}\n`;
  return script;
}

// A picture at rest (the page stands still on it) against the recorder's
// picture of the frame it stands at, given the keys the page gave.
export async function expectRestMatchesTheRecorder(page) {
  await waitFor(page, () => quorview.place.atRest, 'the viewer at rest');
  const { typed, frame } = await page.evaluate(() => ({ typed: quorview.typed, frame: quorview.frame }));
  const [url] = record(scriptOf(typed, frame), frame);
  await expectPicture(page, url);
  return typed;
}

// Each canvas pixel shows the dots under it in proportion to how much of it
// each covers, worked out here on its own from the recorder's picture; the
// canvas as the page's drawing gives it back (WebGL2's or the 2D canvas's).
export function coverageDifference(page, url) {
  return page.evaluate(async (url) => {
    const bitmap = await createImageBitmap(await (await fetch(url)).blob(),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const source = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    source.drawImage(bitmap, 0, 0);
    const dots = source.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = quorview.shownPixels();
    const shown = canvas.data;
    const taps = (from, to) => {
      const all = [];
      for (let p = 0; p < to; ++p) {
        const begin = p * from, end = begin + from, first = Math.floor(begin / to), weights = [];
        for (let d = first; d * to < end; ++d) {
          const covered = Math.min(end, (d + 1) * to) - Math.max(begin, d * to);
          weights.push(Math.floor((covered * 256 + Math.floor(from / 2)) / from));
        }
        const total = weights.reduce((a, b) => a + b, 0);
        weights[weights.indexOf(Math.max(...weights))] += 256 - total;
        all.push({ first, weights });
      }
      return all;
    };
    const W = bitmap.width, H = bitmap.height, w = canvas.width, h = canvas.height;
    const across = taps(W, w), down = taps(H, h);
    const rows = [];  // each source row scaled across
    for (let y = 0; y < H; ++y) {
      const row = new Uint8Array(w * 4);
      for (let x = 0; x < w; ++x)
        for (let c = 0; c < 3; ++c) {
          const t = across[x];
          let sum = 128;
          t.weights.forEach((weight, i) => { sum += dots[(y * W + t.first + i) * 4 + c] * weight; });
          row[x * 4 + c] = t.weights.length === 1 ? dots[(y * W + t.first) * 4 + c] : sum >> 8;
        }
      rows.push(row);
    }
    let differing = 0, first = '';
    for (let y = 0; y < h; ++y) {
      const t = down[y];
      for (let k = 0; k < w * 4; ++k) {
        if (k % 4 === 3) continue;
        let value = rows[t.first][k];
        if (t.weights.length > 1) {
          let sum = 128;
          t.weights.forEach((weight, i) => { sum += rows[t.first + i][k] * weight; });
          value = sum >> 8;
        }
        if (shown[y * w * 4 + k] !== value && !differing++)
          first = ` (first at ${Math.floor(k / 4)},${y}: ${shown[y * w * 4 + k]} against ${value})`;
      }
    }
    return differing ? `${differing} values differ${first}` : '';
  }, url);
}

// Where an element is on the page, in CSS pixels, and whether it shows.
export function boxOf(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
             shown: style.display !== 'none' && style.visibility !== 'hidden' && box.width > 0 };
  });
}
