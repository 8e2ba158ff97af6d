// The page offline and installed: its service worker keeps its files, so
// that once seen it opens with no server behind it; a new build's files
// take the old ones' place whole; and Chromium finds it installable.
import fs from 'node:fs';
import path from 'node:path';

import { assert, menuIsUp, pageDir, scratch, startChromium, test, waitFor } from './page_support.mjs';
import { serveFolders } from './static_server.mjs';

// Each test serves a copy of the page of its own, on a port of its own, so
// that it can take the server away or put a new build in its place.
function copyOfThePage(name) {
  const folder = path.join(scratch, name);
  fs.mkdirSync(folder);
  for (const file of fs.readdirSync(pageDir)) fs.copyFileSync(path.join(pageDir, file), path.join(folder, file));
  return folder;
}

let browser;
test.before(async () => { browser = await startChromium(); });
test.after(async () => {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// In a browser context of its own; `installed`: the browser's own, where
// pages can be installed (not in a passing context, as an incognito one).
async function openKept(address, { installed = false } = {}) {
  const context = installed ? browser.defaultBrowserContext() : await browser.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.evaluateOnNewDocument(() => localStorage.setItem('quorview.helpSeen', '1'));
  await page.goto(address + '/');
  await menuIsUp(page);
  // The worker is active once it has taken the page's files in.
  await page.evaluate(() => navigator.serviceWorker.ready);
  return { context, page };
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

test('once seen the page opens and runs with no server behind it', async () => {
  const { server, address } = await serveFolders({ '/': copyOfThePage('offline') });
  const { context, page } = await openKept(address);
  const [name] = await cacheNames(page);
  const kept = await page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname), name);
  for (const file of fs.readdirSync(pageDir).filter((file) => file !== 'sw.js'))
    assert.ok(kept.includes('/' + file), `${file} is kept`);
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  await page.reload();
  await menuIsUp(page);
  assert.equal(await page.evaluate(() => quorview.error), null);
  await page.keyboard.press('ArrowDown');
  await waitFor(page, () => quorview.place.number === 2 && quorview.place.atRest, 'the viewer runs offline');
  await context.close();
});

test('a new build takes the place of the old one whole, and the old one\'s files are dropped', async () => {
  const folder = copyOfThePage('update');
  const { server, address } = await serveFolders({ '/': folder });
  const { context, page } = await openKept(address);
  const [oldCache] = await cacheNames(page);
  // The next build: other files, so another worker.
  fs.appendFileSync(path.join(folder, 'quorview.css'), '\n/* the next build */\n');
  const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
  fs.writeFileSync(path.join(folder, 'sw.js'), worker.replace(/(const CACHE = `quorview \$\{self\.registration\.scope\} )\w+`/,
                                                             '$1next-build`'));
  await page.reload();
  await menuIsUp(page);
  await waitFor(page, async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0].endsWith('next-build');
  }, 'the old cache replaced by the new build\'s', 20000);
  await page.reload();
  await menuIsUp(page);
  const style = await page.evaluate(async () => (await fetch('quorview.css')).text());
  assert.match(style, /the next build/, 'the page now gets the new build\'s files');
  assert.notEqual(oldCache, (await cacheNames(page))[0]);
  await context.close();
  server.close();
});

test('Chromium finds the page installable: a manifest with its name, icon and colours, and its worker', async () => {
  const { server, address } = await serveFolders({ '/': copyOfThePage('installable') });
  const { page } = await openKept(address, { installed: true });
  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await session.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  await page.close();
  server.close();
});
