// The page's own keys and controls: the help, fullscreen's Esc, what starts
// the viewer again after its end, the focus of its buttons, and what a
// screen reader is told of them.
import fs from 'node:fs';
import path from 'node:path';

import { assert, here, menuIsUp, openPage, servePage, sleep, tap, test, waitFor } from './page_support.mjs';

servePage();

const VERSION = /project\(QuorView VERSION (\S+)/.exec(fs.readFileSync(path.join(here, '../../../CMakeLists.txt'), 'utf8'))[1];

// A page whose first visit is over: its help does not show by itself.
const seenBefore = (page) => page.evaluateOnNewDocument(() => localStorage.setItem('quorview.helpSeen', '1'));

const helpShown = (page) => page.$eval('#help', (help) => !help.hidden);
const keysGiven = (page) => page.evaluate(() => quorview.typed.map(([, key]) => key));

test('the help opens with its button, ? and F1, says what this is and how it is used, and keeps its keys from the viewer', async () => {
  const page = await openPage('', undefined, '/', { prepare: seenBefore });
  await menuIsUp(page);
  assert.equal(await helpShown(page), false);
  await page.click('#help-button');
  assert.equal(await helpShown(page), true);
  assert.equal(await page.$eval('#help-button', (button) => button.getAttribute('aria-expanded')), 'true');
  const text = await page.$eval('#help', (help) => help.innerText);
  for (const part of [/information viewer of the Quorle music disk/, /Keys/, /Touch/, /swipe/, /Fullscreen/,
                      /Save picture/, new RegExp(`QuorView ${VERSION.replace(/\./g, '\\.')}`)])
    assert.match(text, part);
  await tap(page, 'Escape');
  assert.equal(await helpShown(page), false, 'Esc closes it');
  await page.keyboard.down('ShiftLeft');
  await tap(page, 'Slash');  // ?
  await page.keyboard.up('ShiftLeft');
  assert.equal(await helpShown(page), true, '? opens it');
  await tap(page, 'F1');
  assert.equal(await helpShown(page), false, 'F1 closes it');
  await tap(page, 'F1');
  assert.equal(await helpShown(page), true, 'F1 opens it');
  await page.click('#help-close');
  assert.equal(await helpShown(page), false);
  await sleep(300);
  assert.deepEqual((await keysGiven(page)).filter((key) => key !== 'LShift'), [], 'no key of the help reached the viewer');
  assert.equal(await page.evaluate(() => quorview.place.kind), 'menu', 'the Esc did not leave the viewer');
  await page.closeAll();
});

test('on a first visit the help shows by itself for a few seconds, and not on the next', async () => {
  const page = await openPage();
  await waitFor(page, () => !document.getElementById('help').hidden, 'the help shows', 10000);
  await waitFor(page, () => document.getElementById('help').hidden, 'the help goes by itself', 20000);
  await page.reload();
  await menuIsUp(page);
  await sleep(500);
  assert.equal(await helpShown(page), false, 'not again');
  await page.closeAll();
});

test('in fullscreen the page asks for Esc where the browser lets it, and says what Esc does where it does not', async (t) => {
  await t.test('with the keyboard lock, a tap of Esc reaches the viewer', async () => {
    const page = await openPage('', undefined, '/', { prepare: async (page) => {
      await seenBefore(page);
      await page.evaluateOnNewDocument(() => {
        window.lockedKeys = [];
        navigator.keyboard.lock = (keys) => { window.lockedKeys.push(keys); return Promise.resolve(); };
      });
    } });
    await menuIsUp(page);
    assert.match(await page.$eval('#escape-note', (note) => note.textContent), /a tap of Esc reaches the viewer, and holding Esc leaves fullscreen/);
    await page.click('#fullscreen');
    await waitFor(page, () => quorview.keyboardLock === 'locked', 'Esc locked in fullscreen', 5000);
    assert.deepEqual(await page.evaluate(() => window.lockedKeys), [['Escape']]);
    await tap(page, 'Escape');
    await waitFor(page, () => quorview.ended, 'Esc reached the viewer, which leaves');
    await page.click('#fullscreen');
    await waitFor(page, () => quorview.keyboardLock === 'unlocked' && !document.fullscreenElement, 'out of fullscreen', 5000);
    await page.closeAll();
  });
  await t.test('without it, the help says that Esc first leaves fullscreen', async () => {
    const page = await openPage('', undefined, '/', { prepare: async (page) => {
      await seenBefore(page);
      await page.evaluateOnNewDocument(() => { delete Navigator.prototype.keyboard; });
    } });
    await menuIsUp(page);
    assert.equal(await page.evaluate(() => quorview.keyboardLock), 'unavailable');
    assert.match(await page.$eval('#escape-note', (note) => note.textContent),
                 /Esc first leaves fullscreen in this browser, and a second Esc reaches the viewer/);
    await page.click('#fullscreen');
    await waitFor(page, () => !!document.fullscreenElement, 'fullscreen', 5000);
    await page.closeAll();
  });
});

test('after the end only a key the viewer reads starts it again, never a modifier or a shortcut', async () => {
  const page = await openPage('', undefined, '/', { prepare: seenBefore });
  await menuIsUp(page);
  await tap(page, 'Escape');
  await waitFor(page, () => quorview.ended, 'the viewer ends');
  const press = async (...keys) => {
    for (const key of keys) await page.keyboard.down(key);
    for (const key of keys.reverse()) await page.keyboard.up(key);
  };
  for (const keys of [['ControlLeft'], ['ShiftLeft'], ['AltLeft'], ['MetaLeft'], ['ControlLeft', 'KeyL'],
                      ['ControlLeft', 'Enter'], ['AltLeft', 'ArrowDown'], ['KeyA'], ['Space'], ['Tab'], ['F2']]) {
    await press(...keys);
    await sleep(150);
    assert.equal(await page.evaluate(() => quorview.ended), true, `${keys.join('+')} leaves the farewell standing`);
  }
  await press('ArrowDown');
  await waitFor(page, () => !quorview.ended && quorview.frame < 100, 'Down starts the viewer again');
  await menuIsUp(page);
  assert.equal(await page.evaluate(() => quorview.place.number), 1, 'the key that started it did not reach the new run');
  await page.closeAll();
});

test('Tab reaches every control with its focus shown, and the viewer\'s keys still reach it', async () => {
  const page = await openPage('', undefined, '/', { prepare: seenBefore });
  await menuIsUp(page);
  const reached = [];
  for (let i = 0; i < 4; ++i) {
    await tap(page, 'Tab');
    reached.push(await page.evaluate(() => {
      const focused = document.activeElement;
      return { id: focused.id, outline: getComputedStyle(focused).outlineStyle, visible: focused.matches(':focus-visible') };
    }));
  }
  assert.deepEqual(reached.map((r) => r.id), ['save', 'copy', 'fullscreen', 'help-button']);
  for (const r of reached) assert.ok(r.visible && r.outline !== 'none', `${r.id} shows its focus`);
  await tap(page, 'ArrowDown');
  await waitFor(page, () => quorview.place.number === 2 && quorview.place.atRest, 'Down reached the viewer');
  await tap(page, 'Enter');
  assert.equal(await helpShown(page), true, 'Enter pressed the focused button');
  await sleep(300);
  assert.equal(await page.evaluate(() => quorview.place.kind), 'menu', 'and did not open a document');
  await page.closeAll();
});

// Chromium's accessibility tree, as a screen reader gets it.
test('a screen reader finds every control named, and each can take the focus', async (t) => {
  for (const [name, viewport] of [['with a mouse', undefined],
                                  ['on a phone', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }]]) {
    await t.test(name, async () => {
      const page = await openPage('', viewport, '/', { prepare: seenBefore });
      await menuIsUp(page);
      const session = await page.createCDPSession();
      const { nodes } = await session.send('Accessibility.getFullAXTree');
      const buttons = nodes.filter((node) => !node.ignored && node.role && node.role.value === 'button');
      const named = buttons.map((node) => node.name.value);
      const wanted = ['Save picture', 'Copy text', 'Fullscreen', 'Help'];
      if (viewport) wanted.push('Up', 'Down', 'Enter', 'Esc');
      assert.deepEqual([...named].sort(), [...wanted].sort());
      for (const node of buttons) {
        const focusable = (node.properties || []).find((property) => property.name === 'focusable');
        assert.ok(focusable && focusable.value.value, `${node.name.value} can take the focus`);
      }
      await page.closeAll();
    });
  }
});

test('the page describes itself to search engines, browsers and phones', async () => {
  const page = await openPage('?frames=1');
  const head = await page.evaluate(() => ({
    title: document.title,
    description: document.querySelector('meta[name="description"]').content,
    themeColour: document.querySelector('meta[name="theme-color"]').content,
    manifest: document.querySelector('link[rel="manifest"]').href,
  }));
  assert.equal(head.title, 'QuorView');
  assert.match(head.description, /information viewer of the Quorle music disk/);
  assert.equal(head.themeColour, '#000000');
  const manifest = await (await fetch(head.manifest)).json();
  assert.equal(manifest.name, 'QuorView');
  assert.equal(manifest.display, 'fullscreen');
  assert.ok(manifest.icons.length > 0);
  await page.closeAll();
});
