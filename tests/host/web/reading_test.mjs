// The page's screen as text in a real browser (Debian's Chromium, headless,
// over the DevTools protocol): what a screen reader finds in the page's
// accessibility tree (Accessibility.getFullAXTree) as a person goes through
// the menu, every document and the farewell; the copy to the clipboard
// (permissions granted over the protocol) by Ctrl+Shift+C and by the "Copy
// text" button; and the page's own controls still under reduced motion.
//
//   node reading_test.mjs --page DIR --capture PATH [--chromium PATH]
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromiumAndDriver, option, sayMissing, startBrowser } from './chromium.mjs';
import { serveFolders } from './static_server.mjs';

const pageDir = option('--page');
const capture = option('--capture');
const missing = sayMissing('web page reading test');
if (!pageDir || !fs.existsSync(path.join(pageDir, 'quorview-engine.wasm'))) missing(`the page was not built in ${pageDir}`);
if (!capture || !fs.existsSync(capture)) missing(`the recorder is not at ${capture}`);
const chromium = await chromiumAndDriver(missing);

const NAME = 'QuorView, the Quorle information viewer';
const ENTRIES = 6;
const ENTRY_ROW = 7, FIELD = [30, 63], DESCRIPTION_ROW = 21;  // the menu's first entry and its field, counted from 0

// The recorder's rows of the menu with each entry selected, and of each
// document at its top, as --trace-text gives them.
const rows = { menu: [], documents: [] };
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-reading-'));
function rowsAt(keys, frame) {
  const trace = path.join(scratch, 'trace.jsonl');
  execFileSync(capture, ['--keys', '-', '--trace', trace, '--trace-text', '--frames', String(frame + 1)],
               { input: keys, stdio: ['pipe', 'ignore', 'inherit'] });
  const last = fs.readFileSync(trace, 'utf8').trim().split('\n').map((line) => JSON.parse(line))
    .filter((record) => record.frame === frame)[0];
  return last.rows;
}
const downs = (n) => 'wait 150\n' + 'tap Down\nwait 40\n'.repeat(n);

let server, address, browser;
before(async () => {
  for (let entry = 0; entry < ENTRIES; ++entry) {
    rows.menu.push(rowsAt(downs(entry), 149 + 42 * entry));
    if (entry < ENTRIES - 1) rows.documents.push(rowsAt(downs(entry) + 'tap Enter\nwait 100\n', 149 + 42 * entry + 102));
  }
  ({ server, address } = await serveFolders({ '/': pageDir }));
  browser = await startBrowser(chromium, missing);
  await browser.defaultBrowserContext().overridePermissions(address, ['clipboard-read', 'clipboard-write',
                                                                       'clipboard-sanitized-write']);
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage() {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(address + '/');
  page.cdp = await page.createCDPSession();
  return page;
}

async function waitFor(page, condition, what, ...args) {
  try {
    await page.waitForFunction(condition, { timeout: 30000, polling: 50 }, ...args);
  } catch (error) {
    const seen = await page.evaluate(() => JSON.stringify({ frame: quorview.frame, readings: quorview.readings }));
    throw new Error(`${what}: not so after 30 s (${seen}; page errors: ${page.errors.join('; ')})`);
  }
}
const readings = (page) => page.evaluate(() => quorview.readings.length);
async function nextReading(page, count, what) {
  await waitFor(page, (count) => quorview.readings.length > count, what, count);
  return page.evaluate((count) => quorview.readings[count], count);
}
async function tap(page, key) {
  await page.keyboard.down(key);
  await new Promise((resolve) => setTimeout(resolve, 60));
  await page.keyboard.up(key);
}

// The accessibility tree as a screen reader gets it: the node of one of the
// `role`s named `name`, and the text of the static text below it, a line each.
async function axNode(page, role, name) {
  const { nodes } = await page.cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const node = nodes.find((n) => role.includes(n.role?.value) && n.name?.value === name);
  if (!node) return null;
  const lines = [];
  const walk = (n) => {
    if (n.role?.value === 'StaticText') lines.push(n.name.value);
    for (const id of n.childIds || []) if (byId.has(id)) walk(byId.get(id));
  };
  walk(node);
  const live = (node.properties || []).find((p) => p.name === 'live')?.value.value;
  return { lines, live };
}
const regionLines = async (page) => (await axNode(page, ['region'], 'The screen as text'))?.lines;

const rightTrimmed = (row) => row.replace(/[ \u00a0]+$/, '');
const nonBlank = (lines) => lines.map(rightTrimmed).filter((line) => line.trim() !== '');
const field = (row) => [...row].slice(FIELD[0], FIELD[1]).join('').trim();

test('a screen reader finds the named picture, and the menu, each document and the farewell as text', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.readings.length > 0, 'the menu is read once it has come to rest');
  const picture = await axNode(page, ['img', 'image'], NAME);  // Chromium's name for the role changed
  assert.ok(picture, 'the canvas is an image named ' + NAME);
  const region = await axNode(page, ['region'], 'The screen as text');
  assert.equal(region.live, 'polite');
  assert.deepEqual(region.lines.map((line) => line.trim()), nonBlank(rows.menu[0]).map((line) => line.trim()),
                   'the menu as it appears: the whole screen');

  for (let entry = 0; entry < ENTRIES - 1; ++entry) {
    if (entry > 0) {
      const count = await readings(page);
      const pressed = await page.evaluate(() => quorview.frame);
      await tap(page, 'ArrowDown');
      const reading = await nextReading(page, count, `the glide to entry ${entry + 1} is read`);
      assert.ok(reading.frame >= pressed + 15, `nothing is read mid-glide (read at ${reading.frame}, ${pressed})`);
      const menu = rows.menu[entry];
      assert.deepEqual(await regionLines(page), [field(menu[ENTRY_ROW + entry]), menu[DESCRIPTION_ROW].trim()],
                       'the entry the glide stopped at, and its description');
    }
    const count = await readings(page);
    await tap(page, 'Enter');
    const reading = await nextReading(page, count, `document ${entry + 1} is read`);
    const lines = await regionLines(page);
    assert.deepEqual(lines, nonBlank(reading.text.split('\n')), 'the region holds what was read');
    const top = nonBlank(rows.documents[entry]);
    assert.deepEqual(lines.slice(0, top.length), top, `document ${entry + 1} begins with the rows on screen`);
    assert.ok(lines.length > top.length, `document ${entry + 1} whole, not its screen alone`);
    const copied = await page.evaluate(() => quorview.copiedText());
    assert.deepEqual(nonBlank(copied.split('\n')), lines, 'the copy holds what the region does');

    // The arrow keys still scroll the picture, and the document is not read again.
    const frame = await page.evaluate(() => quorview.frame);
    await page.keyboard.down('ArrowDown');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.keyboard.up('ArrowDown');
    await waitFor(page, (frame) => quorview.frame > frame + 60, 'the document scrolls and coasts', frame);
    const back = await readings(page);
    await tap(page, 'Escape');
    await nextReading(page, back, 'the menu is read again, the selection where it was');
    assert.equal(await readings(page), back + 1, 'the scroll read nothing');
  }
  const count = await readings(page);
  await tap(page, 'Escape');
  const farewell = await nextReading(page, count, 'the farewell is read');
  assert.match(farewell.text, /t h a n k s/);
  assert.deepEqual(await regionLines(page), nonBlank(farewell.text.split('\n')));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Ctrl+Shift+C and the Copy text button put the screen on the clipboard, a document whole', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.readings.length > 0, 'the menu has come to rest');
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await tap(page, 'KeyC');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  await waitFor(page, () => quorview.copied === 1, 'the key copies');
  const menu = await page.evaluate(() => navigator.clipboard.readText());
  assert.deepEqual(nonBlank(menu.split('\n')), nonBlank(rows.menu[0]), 'the menu as the recorder shows it');

  const count = await readings(page);
  await tap(page, 'Enter');
  await nextReading(page, count, 'the first document has come to rest');
  await page.click('#copy');
  await waitFor(page, () => quorview.copied === 2, 'the button copies');
  const document = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(document.split('\n').length > 26, 'the document whole');
  assert.equal(await page.evaluate(() => document.querySelector('#copy').textContent), 'Copy text');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('asked for reduced motion, the page\'s controls appear and go without fading', async () => {
  const page = await openPage();
  await waitFor(page, () => quorview.ready, 'the page is ready');
  const fading = () => page.evaluate(() => getComputedStyle(document.getElementById('controls')).transitionDuration);
  assert.notEqual(await fading(), '0s', 'as it comes, the controls fade');
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  assert.equal(await fading(), '0s');
  await page.close();
});
