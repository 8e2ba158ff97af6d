// The page on a phone: its viewport (390x844 CSS pixels at three device
// pixels each, and turned), touches sent through the DevTools protocol's
// touch events, and every gesture held to the recorder's picture for the
// keys the page gave the machine.
import {
  assert, boxOf, expectRestMatchesTheRecorder, menuIsUp, openPage, servePage, sleep, test, waitFor,
} from './page_support.mjs';

servePage();

const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const LANDSCAPE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A phone's page, the first visit's help put away.
async function openPhone(viewport = PORTRAIT) {
  const page = await openPage('', viewport);
  await menuIsUp(page);
  await page.evaluate(() => { document.getElementById('help').hidden = true; });
  return page;
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

async function buttonsOf(page, selector) {
  return page.$$eval(`${selector} button`, (buttons) => buttons.filter((b) => !b.hidden).map((b) => {
    const box = b.getBoundingClientRect();
    return { name: b.getAttribute('aria-label') || b.textContent, left: box.left, top: box.top, right: box.right,
             bottom: box.bottom, width: box.width, height: box.height };
  }));
}

test('on a phone the picture takes the whole width upright and the whole height turned, the keys beside it', async (t) => {
  for (const [name, viewport, side] of [['upright', PORTRAIT, 'width'], ['turned', LANDSCAPE, 'height']]) {
    await t.test(name, async () => {
      const page = await openPhone(viewport);
      const picture = await boxOf(page, '#picture');
      assert.equal(picture[side], viewport[side], `the picture's ${side}`);
      assert.ok(Math.abs(picture.width * 3 - picture.height * 4) <= 4, `4:3: ${picture.width}x${picture.height}`);
      const keys = await buttonsOf(page, '#touch-keys');
      assert.deepEqual(keys.map((key) => key.name), ['Up', 'Down', 'Enter', 'Esc']);
      for (const button of [...keys, ...await buttonsOf(page, '#controls')]) {
        assert.ok(button.width >= 44 && button.height >= 44, `${button.name} is ${button.width}x${button.height}`);
        assert.ok(!overlaps(button, picture), `${button.name} stands beside the picture, not over it`);
        assert.ok(button.left >= 0 && button.top >= 0 && button.right <= viewport.width &&
                  button.bottom <= viewport.height, `${button.name} is on the screen`);
      }
      await page.closeAll();
    });
  }
});

test('with a mouse the touch keys show only when asked for, and stay asked for', async () => {
  const page = await openPage();
  await menuIsUp(page);
  assert.equal((await boxOf(page, '#touch-keys')).shown, false, 'no touch keys with a mouse');
  await page.evaluate(() => { document.getElementById('help').hidden = false; });
  await page.click('#touch-toggle');
  const keys = await boxOf(page, '#touch-keys');
  assert.equal(keys.shown, true, 'shown when asked for');
  assert.ok(!overlaps(keys, await boxOf(page, '#picture')), 'beside the picture');
  await page.reload();
  await menuIsUp(page);
  assert.equal((await boxOf(page, '#touch-keys')).shown, true, 'still shown after a reload');
  await page.closeAll();
});

// Where dot (x, y) of the picture is on the page.
async function pointOf(page, x, y) {
  const box = await boxOf(page, '#picture');
  return [box.left + (x + 0.5) * box.width / 720, box.top + (y + 0.5) * box.height / 400];
}
const ENTRY_DOT = (entry) => [400, 16 * (6 + entry) + 8];

async function swipe(page, from, dy, steps = 6) {
  await page.touchscreen.touchStart(...from);
  for (let i = 1; i <= steps; ++i) {
    await page.touchscreen.touchMove(from[0], from[1] + dy * i / steps);
    await sleep(16);
  }
  await page.touchscreen.touchEnd();
}

const pictureBytes = (page) => page.evaluate(async () =>
  [...new Uint8Array(await (await quorview.picturePng()).arrayBuffer())].join());
const presses = (typed) => typed.filter(([, , pressed]) => pressed).map(([, key]) => key);
const typedOf = (page) => page.evaluate(() => quorview.typed);

test('in the menu a swipe up is one Down and a swipe down one Up', async () => {
  const page = await openPhone();
  const middle = await pointOf(page, 360, 300);
  await swipe(page, middle, -120);
  await waitFor(page, () => quorview.place.number === 2 && quorview.place.atRest, 'the second entry selected');
  await swipe(page, middle, 120);
  await waitFor(page, () => quorview.place.number === 1 && quorview.place.atRest, 'the first entry again');
  const typed = await expectRestMatchesTheRecorder(page);
  assert.deepEqual(presses(typed), ['Down', 'Up']);
  await page.closeAll();
});

test('a tap on an entry glides there an entry at a time, and a tap on the selected entry opens it', async () => {
  const page = await openPhone();
  await page.touchscreen.tap(...await pointOf(page, ...ENTRY_DOT(4)));
  await waitFor(page, () => quorview.place.number === 4 && quorview.place.atRest, 'the fourth entry selected');
  let typed = await expectRestMatchesTheRecorder(page);
  assert.deepEqual(presses(typed), ['Down', 'Down', 'Down']);
  // Each after the glide before had ended: a glide takes 16 frames.
  const frames = typed.filter(([, , pressed]) => pressed).map(([frame]) => frame);
  for (let i = 1; i < frames.length; ++i) assert.ok(frames[i] - frames[i - 1] >= 16, `Downs at ${frames.join(', ')}`);
  await page.touchscreen.tap(...await pointOf(page, ...ENTRY_DOT(4)));
  await waitFor(page, () => quorview.place.kind === 'document' && quorview.place.atRest, 'the fourth document open');
  assert.equal(await page.evaluate(() => quorview.place.number), 4);
  typed = await expectRestMatchesTheRecorder(page);
  assert.deepEqual(presses(typed), ['Down', 'Down', 'Down', 'Enter']);
  await page.closeAll();
});

async function openDocument(page) {
  await page.touchscreen.tap(...await pointOf(page, ...ENTRY_DOT(1)));
  await waitFor(page, () => quorview.place.kind === 'document' && quorview.place.atRest, 'the first document open');
}

// The finger moves while its key is held; once it stops the key is let go
// though it stays on the glass.
async function drag(page, from, dy, steps) {
  await page.touchscreen.touchStart(...from);
  for (let i = 1; i <= steps; ++i) {
    await page.touchscreen.touchMove(from[0], from[1] + dy * i / steps);
    await sleep(20);
  }
  await sleep(400);
  const typed = await typedOf(page);
  await page.touchscreen.touchEnd();
  return typed;
}

// Only the one key, pressed and let go in turn (a busy machine may pass on
// the finger's moves with a pause in them, a stop of its own), and let go
// by the time the finger has rested a while.
function expectHeldWhileMoving(typed, key) {
  assert.ok(typed.length >= 2, `${key} held: ${JSON.stringify(typed)}`);
  typed.forEach(([, typedKey, pressed], i) => {
    assert.equal(typedKey, key);
    assert.equal(pressed, i % 2 === 0, `pressed and let go in turn: ${JSON.stringify(typed)}`);
  });
  assert.equal(typed.length % 2, 0, 'let go while the finger rests on the glass');
}

test('in a document a finger moved up holds Down while it moves, one moved down holds Up, and a still one lets go', async () => {
  const page = await openPhone();
  await openDocument(page);
  const before = (await typedOf(page)).length;
  const top = await pictureBytes(page);
  const middle = await pointOf(page, 360, 300);
  expectHeldWhileMoving((await drag(page, middle, -300, 40)).slice(before), 'Down');
  await expectRestMatchesTheRecorder(page);
  assert.notEqual(await pictureBytes(page), top, 'the document scrolled');
  const next = (await typedOf(page)).length;
  expectHeldWhileMoving((await drag(page, middle, 200, 25)).slice(next), 'Up');
  await expectRestMatchesTheRecorder(page);
  await page.closeAll();
});

test('the strip\'s Esc and going back in the browser leave a document for the menu', async () => {
  const page = await openPhone();
  await openDocument(page);
  assert.match(await page.evaluate(() => location.hash), /^#document=1$/);
  await page.touchscreen.tap(...await (async () => {
    const key = (await buttonsOf(page, '#touch-keys')).find((button) => button.name === 'Esc');
    return [key.left + key.width / 2, key.top + key.height / 2];
  })());
  await waitFor(page, () => quorview.place.kind === 'menu' && quorview.place.atRest, 'back in the menu');
  await waitFor(page, () => location.hash === '#entry=1', 'the address follows');
  await openDocument(page);
  await page.evaluate(() => history.back());  // as the browser's back, or a phone's back gesture
  await waitFor(page, () => quorview.place.kind === 'menu' && quorview.place.atRest, 'back in the menu again');
  assert.equal(await page.evaluate(() => location.hash), '#entry=1');
  const typed = await expectRestMatchesTheRecorder(page);
  assert.deepEqual(presses(typed), ['Enter', 'Esc', 'Enter', 'Esc']);
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});
