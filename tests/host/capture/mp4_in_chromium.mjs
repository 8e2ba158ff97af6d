// An MP4 recording played by Debian's Chromium, headless, in a <video>
// element: it plays, lasts as long as the frames it holds at the display's
// 70.087 frames a second, is shown at 4:3, and a frame it decodes is close to
// the recorder's picture of the same frame.
//
//   node mp4_in_chromium.mjs --capture PATH [--chromium PATH]
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromiumAndDriver, option, sayMissing, startBrowser } from '../web/chromium.mjs';
import { serveFolders } from '../web/static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const capture = option('--capture');
const missing = sayMissing('MP4 in Chromium');
if (!capture || !fs.existsSync(capture)) missing(`the recorder is not at ${capture}`);
const chromium = await chromiumAndDriver(missing);

const FRAMES_PER_SECOND = 28322000 / (900 * 449);
const FROM = 100, TO = 300;  // the README's glide demo
const COMPARED = 118;       // eight frames into the first glide: the band between two entries

let folder, server, browser;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-mp4-'));
  const keys = path.join(here, '../../../docs/demo/glide.keys');
  execFileSync(capture, ['--keys', keys, '--record', path.join(folder, 'glide.mp4'), '--from', String(FROM),
                         '--to', String(TO), '--png', folder, '--at', String(COMPARED)],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  fs.writeFileSync(path.join(folder, 'index.html'), '<!doctype html><video muted></video>');
  ({ server } = await serveFolders({ '/': folder }));
  browser = await startBrowser(chromium, missing);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The page's video, loaded whole into a blob, which a <video> can seek in.
async function openVideo(page) {
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.evaluate(async () => {
    const video = document.querySelector('video');
    const bytes = await (await fetch('glide.mp4')).arrayBuffer();
    video.src = URL.createObjectURL(new Blob([bytes], { type: 'video/mp4' }));
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error(video.error.message));
    });
  });
}

test('a <video> element plays the recording for as long as its frames last, at 4:3', async () => {
  const page = await browser.newPage();
  await openVideo(page);
  const played = await page.evaluate(async () => {
    const video = document.querySelector('video');
    const canPlay = video.canPlayType('video/mp4; codecs="avc1.640028"');
    await video.play();
    await new Promise((resolve) => {
      const check = () => (video.currentTime > 0.2 ? resolve() : requestAnimationFrame(check));
      check();
    });
    video.pause();
    return { canPlay, duration: video.duration, width: video.videoWidth, height: video.videoHeight,
             error: video.error && video.error.message };
  });
  assert.equal(played.error, null);
  assert.notEqual(played.canPlay, '', 'this Chromium plays H.264');
  const frames = TO - FROM + 1;
  assert.ok(Math.abs(played.duration - frames / FRAMES_PER_SECOND) < 0.0005,
            `${played.duration} s for ${frames} frames at ${FRAMES_PER_SECOND} a second`);
  assert.ok(Math.abs(played.width / played.height - 4 / 3) < 0.01, `shown ${played.width}x${played.height}`);
  await page.close();
});

test('a frame Chromium decodes is within a small difference of the recorder\'s picture of it', async () => {
  const page = await browser.newPage();
  await openVideo(page);
  const time = (COMPARED - FROM + 0.5) / FRAMES_PER_SECOND;
  const name = `frame-${String(COMPARED).padStart(6, '0')}.png`;
  const difference = await page.evaluate(async (time, name) => {
    const video = document.querySelector('video');
    await new Promise((resolve) => {
      video.onseeked = resolve;
      video.currentTime = time;
    });
    // The video's own 1440x800, each dot of the VGA a 2x2 block: averaged
    // back into the dot.
    const big = new OffscreenCanvas(1440, 800).getContext('2d', { willReadFrequently: true });
    big.drawImage(video, 0, 0, 1440, 800);
    const decoded = big.getImageData(0, 0, 1440, 800).data;
    const image = new Image();
    image.src = name;
    await image.decode();
    const small = new OffscreenCanvas(720, 400).getContext('2d', { willReadFrequently: true });
    small.drawImage(image, 0, 0);
    const expected = small.getImageData(0, 0, 720, 400).data;
    let sum = 0;
    for (let y = 0; y < 400; ++y) {
      for (let x = 0; x < 720; ++x) {
        for (let c = 0; c < 3; ++c) {
          const at = (dx, dy) => decoded[((2 * y + dy) * 1440 + 2 * x + dx) * 4 + c];
          const dot = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4;
          sum += Math.abs(dot - expected[(y * 720 + x) * 4 + c]);
        }
      }
    }
    return sum / (720 * 400 * 3);
  }, time, name);
  console.log(`Chromium's frame ${COMPARED} against the recorder's picture: mean difference ${difference.toFixed(3)} of 255`);
  assert.ok(difference < 2, `mean difference ${difference} of 255`);
  await page.close();
});
