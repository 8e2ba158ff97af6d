// Every way the page can fail to run, each said in plain words in place of
// the picture, and nothing left on the screen that cannot work.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { assert, openPage, pageDir, scratch, servePage, test, waitFor, world } from './page_support.mjs';

// The page's folder with its .wasm damaged: the first bytes of an HTML page
// in its place, as a server that answers every path with its index gives.
const damaged = path.join(scratch, 'damaged');
fs.mkdirSync(damaged);
for (const name of fs.readdirSync(pageDir)) fs.copyFileSync(path.join(pageDir, name), path.join(damaged, name));
fs.writeFileSync(path.join(damaged, 'quorview-engine.wasm'), '<!doctype html><title>Not found</title>');

servePage({
  more: { '/missing-wasm/': pageDir, '/missing-engine/': pageDir, '/damaged/': damaged, '/unreachable/': pageDir },
  refuse: (name) => (name.startsWith('/missing-wasm/') && name.endsWith('.wasm')) ||
                    (name.startsWith('/missing-engine/') && name.endsWith('quorview-engine.js')),
  drop: (name) => name.startsWith('/unreachable/') && name.endsWith('.wasm'),
});

// What the page says, and the buttons, key strip or help that still show.
async function failure(page) {
  await waitFor(page, () => !document.getElementById('message').hidden, 'a message shows', 10000);
  return page.evaluate(() => ({
    message: document.getElementById('message').hidden ? '' : document.getElementById('message').textContent,
    shown: [...document.querySelectorAll('button, canvas, #help, #touch-keys')]
      .filter((element) => element.getClientRects().length > 0).map((element) => element.id || element.textContent),
  }));
}

test('each failure is said in one plain sentence, with nothing dead left to press', async (t) => {
  const cases = [
    { name: 'a browser without WebAssembly', prepare: (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
      says: /runs as WebAssembly, which this browser does not offer/ },
    { name: 'a browser whose WebAssembly has no 128-bit vectors',
      prepare: (page) => page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; }),
      says: /128-bit vectors \(SIMD\), which this browser does not offer/ },
    { name: 'a server without the engine\'s .wasm', root: '/missing-wasm/',
      says: /could not load quorview-engine\.wasm: the server answered 404.*whole folder/ },
    { name: 'a server without the engine\'s script', root: '/missing-engine/',
      says: /could not load quorview-engine\.js.*whole folder/ },
    { name: 'a damaged .wasm', root: '/damaged/', says: /quorview-engine\.wasm is damaged: it is not the WebAssembly/ },
    { name: 'a server gone before the .wasm came', root: '/unreachable/',
      says: /could not reach the server for quorview-engine\.wasm .*check the connection and reload/ },
    { name: 'a key script the recorder would refuse', query: `?frames=10&keys=${encodeURIComponent('wait 10\npress Nothing\n')}`,
      says: /keys:2:/ },
    { name: 'a frame number that is not one', query: '?frames=ten', says: /frames=ten: a frame number is a whole number/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage(c.query || '', undefined, c.root || '/', { prepare: c.prepare });
      const { message, shown } = await failure(page);
      assert.match(message, c.says);
      assert.doesNotMatch(message, /ASSERTIONS|Aborted|undefined/, 'in plain words');
      assert.deepEqual(shown, [], 'no picture, button, key strip or help left');
      await page.closeAll();
    });
  }
});

test('opened as a file the page says to serve its folder over http, and how', async () => {
  const context = await world.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  page.errors = [];
  const { message, shown } = await failure(page);
  assert.match(message, /cannot run from a file.*serve this folder over http.*python3 -m http\.server.*http:\/\/localhost:8000\//);
  assert.deepEqual(shown, []);
  await context.close();
});

test('without JavaScript the page says it needs it, and shows no buttons', async () => {
  const context = await world.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(world.address + '/');
  const seen = await page.evaluate(() => ({
    text: document.body.innerText,
    buttons: [...document.querySelectorAll('button')].filter((button) => button.getClientRects().length > 0).length,
  }));
  assert.match(seen.text, /needs JavaScript/);
  assert.equal(seen.buttons, 0);
  await context.close();
});
