// Links to a place: #entry=N opens the menu on entry N, #document=N that
// document open, each reached with the keys a person would type, the
// shortest way, as fast as the page can with the screen held until the
// place shows, and live from there; the address follows the person; and a
// link the page does not know opens the menu with a note saying so.
import {
  assert, expectRestMatchesTheRecorder, menuIsUp, openPage, servePage, sleep, tap, test, waitFor,
} from './page_support.mjs';

servePage();

const seenBefore = (page) => page.evaluateOnNewDocument(() => localStorage.setItem('quorview.helpSeen', '1'));
const openLink = (fragment) => openPage(fragment, undefined, '/', { prepare: seenBefore });
const presses = (typed) => typed.filter(([, , pressed]) => pressed).map(([, key]) => key);

async function waitForPlace(page, kind, number) {
  await waitFor(page, (kind, number) => quorview.place.kind === kind && quorview.place.number === number &&
                                        quorview.place.atRest, `${kind} ${number} at rest`, 20000, kind, number);
}

// What the page did on its way: the keys, the first frame it put on the
// canvas and the first animation frame it ran in real time.
const journey = (page) => page.evaluate(() => ({
  typed: quorview.typed, firstDrawn: quorview.drawn[0], firstRealTime: quorview.refreshes[0] && quorview.refreshes[0][1],
  hash: location.hash,
}));

test('a link to a place is reached the shortest way with the screen held, then runs in real time from there', async (t) => {
  const cases = [
    { fragment: '#entry=1', kind: 'menu', number: 1, keys: [] },
    { fragment: '#entry=3', kind: 'menu', number: 3, keys: ['Down', 'Down'] },
    { fragment: '#entry=6', kind: 'menu', number: 6, keys: ['Down', 'Down', 'Down', 'Down', 'Down'] },
    { fragment: '#document=1', kind: 'document', number: 1, keys: ['Enter'] },
    { fragment: '#document=4', kind: 'document', number: 4, keys: ['Down', 'Down', 'Down', 'Enter'] },
  ];
  for (const c of cases) {
    await t.test(c.fragment, async () => {
      const page = await openLink(c.fragment);
      await waitForPlace(page, c.kind, c.number);
      await waitFor(page, () => quorview.refreshes.length > 0, 'real time under way');
      const { typed, firstDrawn, firstRealTime, hash } = await journey(page);
      assert.deepEqual(presses(typed), c.keys, 'the keys a person would type, the shortest way');
      // The place's first frame at rest is the first the canvas was given,
      // and real time began there.
      const places = await page.evaluate(() => quorview.place);
      assert.ok(firstRealTime >= firstDrawn, `real time from frame ${firstRealTime}, the place shown at ${firstDrawn}`);
      assert.ok(firstDrawn > (typed.length ? typed[typed.length - 1][0] : 0), `nothing shown before frame ${firstDrawn}`);
      assert.equal(hash, c.fragment, 'the address names the place');
      assert.equal(places.kind, c.kind);
      await expectRestMatchesTheRecorder(page);
      await page.closeAll();
    });
  }
});

test('the place a link opens is live: a key moves the menu on, or scrolls the document', async () => {
  const page = await openLink('#entry=3');
  await waitForPlace(page, 'menu', 3);
  await tap(page, 'ArrowDown');
  await waitForPlace(page, 'menu', 4);
  await waitFor(page, () => location.hash === '#entry=4', 'the address follows');
  await page.closeAll();

  const reading = await openLink('#document=4');
  await waitForPlace(reading, 'document', 4);
  const top = await reading.evaluate(() => quorview.frame);
  await reading.keyboard.down('ArrowDown');
  await sleep(600);
  await reading.keyboard.up('ArrowDown');
  await waitFor(reading, () => quorview.place.atRest, 'the document coasts to rest');
  const typed = await expectRestMatchesTheRecorder(reading);
  assert.ok(typed.some(([frame, key]) => key === 'Down' && frame > top), 'Down reached the document');
  assert.equal(await reading.evaluate(() => location.hash), '#document=4');
  await reading.closeAll();
});

test('the address follows the person, so that copying it shares the place', async () => {
  const page = await openLink('');
  await menuIsUp(page);
  const hashes = [await page.evaluate(() => location.hash)];
  const length = await page.evaluate(() => history.length);
  for (const [key, kind, number] of [['ArrowDown', 'menu', 2], ['ArrowDown', 'menu', 3], ['Enter', 'document', 3],
                                     ['Escape', 'menu', 3]]) {
    await tap(page, key);
    await waitForPlace(page, kind, number);
    await waitFor(page, (hash) => location.hash === hash, `the address is ${kind} ${number}`, 5000,
                  kind === 'menu' ? `#entry=${number}` : `#document=${number}`);
    hashes.push(await page.evaluate(() => location.hash));
  }
  assert.deepEqual(hashes, ['#entry=1', '#entry=2', '#entry=3', '#document=3', '#entry=3']);
  // The menu's entries replace each other in the history; a document stands
  // above the menu, and is taken away again when left by a key.
  await tap(page, 'Enter');
  await waitForPlace(page, 'document', 3);
  assert.equal(await page.evaluate(() => history.length), length + 1);
  await page.closeAll();

  const shared = await openLink('#document=3');
  await waitForPlace(shared, 'document', 3);
  await shared.closeAll();
});

test('a place typed into the address is gone to in real time', async () => {
  const page = await openLink('');
  await menuIsUp(page);
  await page.evaluate(() => { location.hash = '#entry=5'; });
  await waitForPlace(page, 'menu', 5);
  const { typed } = await journey(page);
  assert.deepEqual(presses(typed), ['Down', 'Down', 'Down', 'Down']);
  await page.closeAll();
});

test('a link the page does not know opens the menu, with a one-line note', async (t) => {
  const cases = [
    ['#entry=7', /There is no entry 7: the menu's entries are 1 to 6\. Here is the menu\./],
    ['#entry=0', /There is no entry 0/],
    ['#document=6', /There is no document 6: the documents are 1 to 5\. Here is the menu\./],
    ['#document=', /does not know the place #document=/],
    ['#entry=2.5', /does not know the place #entry=2\.5/],
    ['#chapter=2', /does not know the place #chapter=2; it knows #entry=1 to 6 and #document=1 to 5/],
    ['#%E0%A4%A', /does not know the place/],
  ];
  for (const [fragment, says] of cases) {
    await t.test(fragment, async () => {
      const page = await openLink(fragment);
      await waitForPlace(page, 'menu', 1);
      const note = await page.$eval('#note', (note) => ({ shown: !note.hidden, text: note.textContent,
                                                          height: note.getBoundingClientRect().height,
                                                          line: parseFloat(getComputedStyle(note).lineHeight) }));
      assert.ok(note.shown, 'the note shows');
      assert.match(note.text, says);
      assert.ok(note.height < 2 * note.line + 12, `one line: ${note.height} px high`);
      assert.equal(await page.evaluate(() => quorview.error), null);
      assert.deepEqual(presses((await journey(page)).typed), [], 'no key typed');
      await waitFor(page, () => location.hash === '#entry=1', 'the address names the menu');
      await page.closeAll();
    });
  }
});
