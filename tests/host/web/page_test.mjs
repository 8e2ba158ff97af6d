// The web page in a real browser: Debian's Chromium, headless, driven over
// the DevTools protocol, against the page served on 127.0.0.1 by this test.
//
//   node page_test.mjs --page DIR --capture PATH [--chromium PATH]
//
// Scripted runs of the page are compared pixel for pixel with the
// recorder's pictures of the same frames; the real-time page is typed at as
// a person would and compared with the recorder's pictures of the same
// moments once they have settled.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { serveFolders } from './static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const pageDir = option('--page');
const capture = option('--capture');
const chromium = option('--chromium', '/usr/bin/chromium');

// What cannot run is said plainly, and the test fails rather than passes.
function missing(what) {
  console.error(`web page test: ${what}`);
  process.exit(1);
}
if (!pageDir || !fs.existsSync(path.join(pageDir, 'quorview-engine.wasm')))
  missing(`the page was not built (no quorview-engine.wasm in ${pageDir}): the build needs Debian's emscripten ` +
          '(scripts/deps installs it)');
if (!capture || !fs.existsSync(capture)) missing(`the recorder is not at ${capture}`);
if (!fs.existsSync(chromium)) missing(`no Chromium at ${chromium} (scripts/deps installs Debian's chromium)`);
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (error) {
  missing(`puppeteer-core is not installed in ${here} (scripts/deps runs npm ci there): ${error.message}`);
}

const ROWS_ABOVE_PROMPT = 19 * 16;  // the DOS prompt after the end goes on text row 19
const PICTURE_ROWS = 400;

// The scripted moments, each a key script and the frame compared.
const MOMENTS = [
  { name: 'the menu after the start-up fades', keys: 'wait 100\n', frame: 99 },
  { name: 'a frame in the middle of a glide', keys: 'wait 100\ntap Down\nwait 40\n', frame: 108 },
  { name: 'a document scrolled', keys: fs.readFileSync(path.join(here, '../../../docs/demo/scroll.keys'), 'utf8'),
    frame: 290 },
];
const FAREWELL_KEYS = 'wait 100\ntap Esc\nwait 10\n';

// A person's journey through the real-time page, and the recorder's
// pictures of where it settles.
const JOURNEY =
  'wait 150\n' +   // the menu is up: frame 149
  'tap Down\n' +   // 152
  'wait 40\n' +    // the highlight on the second entry: 191
  'tap Enter\n' +  // 194
  'wait 100\n' +   // that document at its top: 293
  'tap Esc\n' +    // 296
  'wait 100\n' +   // back in the menu: 395
  'tap Esc\n';     // 398: the farewell screen fades in, and the program ends
const SETTLED = { menu: 149, moved: 191, document: 293, back: 395 };

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-web-'));
let server, address, browser;
const expected = {};  // name: URL of the recorder's PNG

function record(name, keys, at) {
  const folder = path.join(scratch, name);
  const args = ['--keys', '-', '--png', folder];
  if (at !== undefined) args.push('--at', String(at));
  execFileSync(capture, args, { input: keys, stdio: ['pipe', 'ignore', 'inherit'] });
  return fs.readdirSync(folder).sort().map((file) => `/expected/${name}/${file}`);
}

before(async () => {
  for (const moment of MOMENTS) expected[moment.name] = record(`moment-${moment.frame}`, moment.keys, moment.frame)[0];
  const farewell = record('farewell', FAREWELL_KEYS);
  expected.farewell = farewell[farewell.length - 1];
  expected.farewellFrame = Number(/frame-(\d+)\.png$/.exec(expected.farewell)[1]);
  const journey = record('journey', JOURNEY, Object.values(SETTLED).join(','));
  for (const [name, frame] of Object.entries(SETTLED))
    expected[name] = journey.find((url) => url.endsWith(`frame-${String(frame).padStart(6, '0')}.png`));
  const ending = record('journey-end', JOURNEY);
  expected.journeyEnd = ending[ending.length - 1];

  // The page's folder at /, the recorder's pictures at /expected/, and at
  // /broken/ the page without its .wasm.
  ({ server, address } = await serveFolders({ '/': pageDir, '/expected/': scratch, '/broken/': pageDir },
                                            (name) => name.startsWith('/broken/') && name.endsWith('.wasm')));
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  try {
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  } catch (error) {
    missing(`Chromium (${chromium}) did not start: ${error.message}`);
  }
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage(query = '', viewport = { width: 1000, height: 700 }, root = '/') {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(address + root + query);
  return page;
}

async function waitFor(page, condition, what, timeout = 20000, ...args) {
  try {
    await page.waitForFunction(condition, { timeout, polling: 50 }, ...args);
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify({ frame: quorview.frame, error: quorview.error }));
    throw new Error(`${what}: not so after ${timeout} ms (${state}; page errors: ${page.errors.join('; ')})`);
  }
}

// How the page's picture (as its save control makes it, 720x400) differs
// from the recorder's PNG at `url`, over the first `rows` rows.
function comparePicture(page, url, rows = PICTURE_ROWS) {
  return page.evaluate(async (url, rows) => {
    const pixelsOf = async (blob) => {
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height,
               data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    const shown = await pixelsOf(await quorview.picturePng());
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
    return differing ? `${differing} pixels differ${first}` : '';
  }, url, rows);
}

async function expectPicture(page, url, rows) {
  assert.equal(await comparePicture(page, url, rows), '', `the page's picture against ${url}`);
}

// Real time: the picture settles on the recorder's picture of that moment.
async function expectSettlesOn(page, url, rows, timeout = 30000) {
  const until = Date.now() + timeout;
  let difference;
  do {
    difference = await comparePicture(page, url, rows);
    if (!difference) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  } while (Date.now() < until);
  assert.fail(`the page did not settle on ${url} within ${timeout} ms: ${difference}`);
}

async function tap(page, key) {
  await page.keyboard.down(key);
  await new Promise((resolve) => setTimeout(resolve, 60));
  await page.keyboard.up(key);
}

test('a scripted run shows, pixel for pixel, what the recorder shows at the same frame', async (t) => {
  for (const moment of MOMENTS) {
    await t.test(moment.name, async () => {
      const page = await openPage(`?frames=${moment.frame}&keys=${encodeURIComponent(moment.keys)}`);
      await waitFor(page, (frame) => quorview.done === frame, `the run reaches frame ${moment.frame}`, 20000,
                    moment.frame);
      await expectPicture(page, expected[moment.name]);
      await page.close();
    });
  }
  await t.test('the farewell screen, under the DOS prompt', async () => {
    const frame = expected.farewellFrame;
    const page = await openPage(`?frames=${frame}&keys=${encodeURIComponent(FAREWELL_KEYS)}`);
    await waitFor(page, (frame) => quorview.done === frame, `the run reaches frame ${frame}`, 20000, frame);
    assert.equal(await page.evaluate(() => quorview.ended), true, 'the program has ended');
    await expectPicture(page, expected.farewell, ROWS_ABOVE_PROMPT);
    const prompt = await comparePicture(page, expected.farewell);
    assert.notEqual(prompt, '', 'the prompt shows below the farewell screen');
    await page.close();
  });
});

// Each canvas pixel shows the dots under it in proportion to how much of it
// each covers, worked out here on its own from the recorder's picture.
function expectCoverageOnCanvas(page, url) {
  return page.evaluate(async (url) => {
    const bitmap = await createImageBitmap(await (await fetch(url)).blob(),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const source = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    source.drawImage(bitmap, 0, 0);
    const dots = source.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = document.getElementById('picture');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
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

test('the picture fills the page at 4:3, centred, scaled by coverage in device pixels', async (t) => {
  const viewports = [
    { width: 1000, height: 700, deviceScaleFactor: 1 },  // 933x700 device pixels
    { width: 500, height: 350, deviceScaleFactor: 2 },   // the same device pixels, half the CSS pixels
    { width: 800, height: 900, deviceScaleFactor: 1 },   // 800x600, borders above and below
  ];
  const moment = MOMENTS[1];
  for (const viewport of viewports) {
    await t.test(`${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor}x`, async () => {
      const page = await openPage(`?frames=${moment.frame}&keys=${encodeURIComponent(moment.keys)}`, viewport);
      await waitFor(page, (frame) => quorview.done === frame, 'the run ends', 20000, moment.frame);
      const place = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const box = canvas.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, left: box.left, top: box.top, cssWidth: box.width,
                 cssHeight: box.height, title: document.title };
      });
      const ratio = viewport.deviceScaleFactor;
      const outWidth = viewport.width * ratio, outHeight = viewport.height * ratio;
      const fitsWidth = outWidth * 3 < outHeight * 4;
      const width = fitsWidth ? outWidth : Math.round(outHeight * 4 / 3);
      const height = fitsWidth ? Math.round(outWidth * 3 / 4) : outHeight;
      assert.deepEqual([place.width, place.height], [width, height], 'canvas pixels');
      assert.deepEqual([place.cssWidth * ratio, place.cssHeight * ratio], [width, height], 'one canvas pixel a device pixel');
      assert.equal(place.left * ratio, Math.floor((outWidth - width) / 2));
      assert.equal(place.top * ratio, Math.floor((outHeight - height) / 2));
      assert.equal(place.title, 'QuorView');
      assert.equal(await expectCoverageOnCanvas(page, expected[moment.name]), '');
      await page.close();
    });
  }
});

test('a person types at the page in real time: a glide, a document, Esc back and out, a key or the control to start again', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.frame >= 160, 'the menu is up');
  await expectSettlesOn(page, expected.menu);
  await tap(page, 'ArrowDown');
  await expectSettlesOn(page, expected.moved);
  await tap(page, 'Enter');
  await expectSettlesOn(page, expected.document);
  await tap(page, 'Escape');
  await expectSettlesOn(page, expected.back);
  await tap(page, 'Escape');
  await waitFor(page, () => quorview.ended, 'the program ends');
  await expectSettlesOn(page, expected.journeyEnd, ROWS_ABOVE_PROMPT);
  // The farewell screen stays, its cursor blinking, until a key.
  const frame = await page.evaluate(() => quorview.frame);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await page.evaluate(() => quorview.ended), true, 'the farewell screen stays');
  assert.ok(await page.evaluate(() => quorview.frame) > frame, 'its frames go on');
  await tap(page, 'Space');
  await waitFor(page, () => !quorview.ended && quorview.frame < 100, 'a key starts the viewer again');
  await waitFor(page, () => quorview.frame >= 160, 'the menu is up again');
  await expectSettlesOn(page, expected.menu);
  // Out again, and the page's own control starts it again.
  assert.equal(await page.$eval('#restart', (button) => button.hidden), true, 'no restart control while it runs');
  await tap(page, 'Escape');
  await waitFor(page, () => quorview.ended, 'the program ends again');
  await page.click('#restart');
  await waitFor(page, () => !quorview.ended && quorview.frame < 100, 'Start again starts the viewer again');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Alt+Enter and the control toggle fullscreen, and the Enter does not reach the program', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.frame >= 160, 'the menu is up');
  await page.keyboard.down('AltLeft');
  await tap(page, 'Enter');
  await page.keyboard.up('AltLeft');
  await waitFor(page, () => document.fullscreenElement !== null, 'fullscreen', 5000);
  await page.keyboard.down('AltLeft');
  await tap(page, 'Enter');
  await page.keyboard.up('AltLeft');
  await waitFor(page, () => document.fullscreenElement === null, 'out of fullscreen', 5000);
  await page.click('#fullscreen');
  await waitFor(page, () => document.fullscreenElement !== null, 'fullscreen by the control', 5000);
  await page.click('#fullscreen');
  await waitFor(page, () => document.fullscreenElement === null, 'out of fullscreen by the control', 5000);
  await expectSettlesOn(page, expected.menu);  // still the menu: no document opened
  await page.close();
});

// Once the page has learnt the display's refresh from the animation frames
// (it may take a while on a busy machine, whose frames come unevenly), every
// emulated frame is shown for the same number of them.
test('each emulated frame is shown for the same whole number of animation frames', async () => {
  const page = await openPage();
  const LOCKED = 240;
  await waitFor(page, (count) => {
    const last = quorview.refreshes.slice(-count);
    return last.length === count && last.every(([, , k]) => k >= 1 && k === last[0][2]);
  }, `${LOCKED} animation frames locked to the display`, 60000, LOCKED);
  const { refreshes, hertz } = await page.evaluate((count) => ({
    refreshes: quorview.refreshes.slice(-count), hertz: Module._quorview_refresh_rate() }), LOCKED);
  const perFrame = refreshes[0][2];
  const interval = 1000 / hertz;
  const times = refreshes.map(([time]) => time);
  const mean = (times[times.length - 1] - times[0]) / (times.length - 1);
  assert.ok(Math.abs(mean - interval) < interval * 0.1, `the refresh learnt (${interval} ms) is the callbacks' (${mean} ms)`);
  // Runs of the same frame: all k long, each frame the one after the last.
  const runs = [];
  for (const [, frame] of refreshes) {
    if (runs.length && runs[runs.length - 1].frame === frame) runs[runs.length - 1].length++;
    else runs.push({ frame, length: 1 });
  }
  for (let i = 1; i < runs.length - 1; ++i) {
    assert.equal(runs[i].frame, runs[i - 1].frame + 1, 'no frame skipped');
    assert.equal(runs[i].length, perFrame, `frame ${runs[i].frame} shown for ${perFrame} refreshes`);
  }
  await page.close();
});

test('keys held when the page loses the focus are let go, and the browser\'s repeats are not passed on', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.frame >= 160, 'the menu is up');
  await page.keyboard.down('ArrowDown');
  for (let i = 0; i < 4; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    await page.keyboard.down('ArrowDown');  // the browser's repeat
  }
  const other = await browser.newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.hidden), true, 'the page is hidden');
  const hiddenAt = await page.evaluate(() => quorview.frame);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  // Hidden, the stand-in PC stands still; shown again, it goes on from there.
  assert.ok(await page.evaluate(() => quorview.frame) - hiddenAt <= 2, 'the hidden page paused');
  await page.bringToFront();
  await other.close();
  await page.keyboard.up('ArrowDown');
  await waitFor(page, (from) => quorview.frame > from + 10, 'the page goes on', 20000, hiddenAt);
  const shown = await page.evaluate((from) => quorview.refreshes.map(([, frame]) => frame).filter((f) => f >= from),
                                    hiddenAt);
  for (let i = 1; i < shown.length; ++i)
    assert.ok(shown[i] - shown[i - 1] <= 1, `no burst of frames after the pause: ${shown.slice(0, i + 1).join()}`);
  // One entry down: the key was let go before the keyboard's own repeat began.
  await expectSettlesOn(page, expected.moved);
  await page.close();
});

test('the page says what is wrong rather than showing a blank canvas', async (t) => {
  await t.test('a browser without WebAssembly', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(address + '/');
    const text = await page.$eval('#message', (node) => (node.hidden ? '' : node.textContent));
    assert.match(text, /WebAssembly/);
    await page.close();
  });
  await t.test('a browser whose WebAssembly has no 128-bit vectors', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
    await page.goto(address + '/');
    const text = await page.$eval('#message', (node) => (node.hidden ? '' : node.textContent));
    assert.match(text, /SIMD/);
    await page.close();
  });
  await t.test('an engine file that does not load', async () => {
    const page = await openPage('', undefined, '/broken/');
    await waitFor(page, () => quorview.error, 'an error shows', 10000);
    const text = await page.$eval('#message', (node) => (node.hidden ? '' : node.textContent));
    assert.match(text, /quorview-engine\.wasm/);
    await page.close();
  });
  await t.test('a key script the recorder would refuse', async () => {
    const page = await openPage(`?frames=10&keys=${encodeURIComponent('wait 10\npress Nothing\n')}`);
    await waitFor(page, () => quorview.error, 'an error shows', 10000);
    assert.match(await page.$eval('#message', (node) => node.textContent), /keys:2:/);
    await page.close();
  });
});
