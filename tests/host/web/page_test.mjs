// The web page in a real browser: Debian's Chromium, headless, driven over
// the DevTools protocol, against the page served on 127.0.0.1 by this test.
//
//   node page_test.mjs --page DIR --capture PATH [--chromium PATH]
//
// Scripted runs of the page are compared pixel for pixel with the
// recorder's pictures of the same frames; the real-time page is typed at as
// a person would and compared with the recorder's pictures of the same
// moments once they have settled; the canvas, drawn by WebGL2 or by the
// processor, against the picture scaled by coverage.
import fs from 'node:fs';
import path from 'node:path';

import {
  assert, comparePicture, coverageDifference, expectPicture, expectRestMatchesTheRecorder, expectSettlesOn, frameOf,
  here, menuIsUp, openPage, record, ROWS_ABOVE_PROMPT, scriptOf, servePage, sleep, tap, test, waitFor,
} from './page_support.mjs';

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

const expected = {};  // name: URL of the recorder's PNG

servePage();
test.before(() => {
  for (const moment of MOMENTS) expected[moment.name] = record(moment.keys, moment.frame)[0];
  const farewell = record(FAREWELL_KEYS);
  expected.farewell = farewell[farewell.length - 1];
  expected.farewellFrame = frameOf(expected.farewell);
  const journey = record(JOURNEY, Object.values(SETTLED).join(','));
  for (const [name, frame] of Object.entries(SETTLED)) expected[name] = journey.find((url) => frameOf(url) === frame);
  const ending = record(JOURNEY);
  expected.journeyEnd = ending[ending.length - 1];
});

test('a scripted run shows, pixel for pixel, what the recorder shows at the same frame', async (t) => {
  for (const moment of MOMENTS) {
    await t.test(moment.name, async () => {
      const page = await openPage(`?frames=${moment.frame}&keys=${encodeURIComponent(moment.keys)}`);
      await waitFor(page, (frame) => quorview.done === frame, `the run reaches frame ${moment.frame}`, 20000,
                    moment.frame);
      await expectPicture(page, expected[moment.name]);
      await page.closeAll();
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
    await page.closeAll();
  });
});

// Without WebGL2 (a browser that has none, or refuses it) the engine scales
// the picture and the page puts it into a 2D canvas.
const withoutWebGl2 = (page) => page.evaluateOnNewDocument(() => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
  };
});

test('the picture fills the page at 4:3, centred, scaled by coverage in device pixels, on the graphics card or without it', async (t) => {
  const cases = [
    { width: 1000, height: 700, deviceScaleFactor: 1, drawing: 'webgl2' },  // 933x700 device pixels
    { width: 500, height: 350, deviceScaleFactor: 2, drawing: 'webgl2' },   // the same device pixels, half the CSS pixels
    { width: 800, height: 900, deviceScaleFactor: 1, drawing: 'webgl2' },   // 800x600, borders above and below
    { width: 640, height: 480, deviceScaleFactor: 2, drawing: 'webgl2' },   // 1280x960
    { width: 400, height: 300, deviceScaleFactor: 1, drawing: 'webgl2' },   // smaller than the VGA's dots
    { width: 1000, height: 700, deviceScaleFactor: 1, drawing: '2d' },
    { width: 500, height: 350, deviceScaleFactor: 2, drawing: '2d' },
  ];
  const moment = MOMENTS[1];
  for (const { drawing, ...viewport } of cases) {
    await t.test(`${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor}x, drawn by ${drawing}`, async () => {
      const prepare = drawing === '2d' ? withoutWebGl2 : undefined;
      const page = await openPage(`?frames=${moment.frame}&keys=${encodeURIComponent(moment.keys)}`, viewport, '/',
                                  { prepare });
      await waitFor(page, (frame) => quorview.done === frame, 'the run ends', 20000, moment.frame);
      const place = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const box = canvas.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, left: box.left, top: box.top, cssWidth: box.width,
                 cssHeight: box.height, title: document.title, drawing: quorview.drawing };
      });
      assert.equal(place.drawing, drawing);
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
      assert.equal(await coverageDifference(page, expected[moment.name]), '');
      await page.closeAll();
    });
  }
});

// The graphics card's context lost (a driver reset, a tab put away by the
// browser) and given back: the page builds its drawing again and shows the
// picture as before.
test('a lost graphics context given back shows the picture again as the processor would scale it', async () => {
  const moment = MOMENTS[1];
  const page = await openPage(`?frames=${moment.frame}&keys=${encodeURIComponent(moment.keys)}`);
  await waitFor(page, (frame) => quorview.done === frame, 'the run ends', 20000, moment.frame);
  await page.evaluate(() => new Promise((resolve) => {
    const canvas = document.getElementById('picture');
    const lose = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
    canvas.addEventListener('webglcontextlost', () => setTimeout(() => lose.restoreContext(), 50), { once: true });
    canvas.addEventListener('webglcontextrestored', () => setTimeout(resolve, 50), { once: true });
    lose.loseContext();
  }));
  assert.equal(await coverageDifference(page, expected[moment.name]), '');
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

// A document scrolls in real time: the picture's ring of lines turns, and
// only the lines that come into view are sent to the graphics card, frame
// after frame; at rest the canvas is still the whole picture scaled.
test('on the graphics card a document scrolled in real time shows as the processor would scale it', async () => {
  const page = await openPage('', { width: 600, height: 450, deviceScaleFactor: 2 });
  await menuIsUp(page);
  assert.equal(await page.evaluate(() => quorview.drawing), 'webgl2');
  await tap(page, 'Enter');
  await waitFor(page, () => quorview.place.kind === 'document' && quorview.place.atRest, 'the document is open');
  await page.keyboard.down('ArrowDown');
  await sleep(1500);
  await page.keyboard.up('ArrowDown');
  const typed = await expectRestMatchesTheRecorder(page);
  assert.ok(typed.some(([, key, pressed]) => key === 'Down' && pressed), 'Down was given to the machine');
  const { frame } = await page.evaluate(() => ({ frame: quorview.frame }));
  const [url] = record(scriptOf(typed, frame), frame);
  assert.equal(await coverageDifference(page, url), '');
  await page.closeAll();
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
  await sleep(500);
  assert.equal(await page.evaluate(() => quorview.ended), true, 'the farewell screen stays');
  assert.ok(await page.evaluate(() => quorview.frame) > frame, 'its frames go on');
  await tap(page, 'Enter');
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
  await page.closeAll();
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
  await page.closeAll();
});

// Once the page has learnt the display's refresh from the animation frames
// (it may take a while on a busy machine, whose frames come unevenly), every
// emulated frame is shown for the same number of them. The frames checked
// are the very ones found locked, with the rate as it stood then: a frame
// that came after them was never waited for.
test('each emulated frame is shown for the same whole number of animation frames', async () => {
  const page = await openPage();
  const LOCKED = 240;
  const { refreshes, hertz } = await waitFor(page, (count) => {
    const last = quorview.refreshes.slice(-count);
    const locked = last.length === count && last.every(([, , k]) => k >= 1 && k === last[0][2]);
    return locked && { refreshes: last, hertz: Module._quorview_refresh_rate() };
  }, `${LOCKED} animation frames locked to the display`, 60000, LOCKED);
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
  await page.closeAll();
});

test('keys held when the page loses the focus are let go, and the browser\'s repeats are not passed on', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.frame >= 160, 'the menu is up');
  await page.keyboard.down('ArrowDown');
  for (let i = 0; i < 4; ++i) {
    await sleep(50);
    await page.keyboard.down('ArrowDown');  // the browser's repeat
  }
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.hidden), true, 'the page is hidden');
  const hiddenAt = await page.evaluate(() => quorview.frame);
  await sleep(1000);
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
  await page.closeAll();
});
