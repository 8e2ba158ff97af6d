// The web page's cost, in Debian's Chromium headless, against the native
// build in the same run (scripts/bench --web):
//   - the stand-in PC's frames a second in WebAssembly while the selection
//     glides and while a document scrolls (the scenarios of the Frames
//     benchmarks, run in the page as fast as it can), against the native
//     Frames benchmarks: at least a third of native;
//   - the main thread's time per frame while a document scrolls in real time,
//     from Chromium's own performance figures: at most 2 ms in a page of
//     960x720, and with the picture scaled on the graphics card at most 1 ms
//     in pages of 1280x960 and 2880x2160 (Chromium headless draws WebGL2 with
//     SwiftShader, in its GPU process, as it would on a graphics card).
//
//   node bench/web_page.mjs --build DIR [--chromium PATH]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../tests/host/web/chromium.mjs';
import { serveFolders } from '../tests/host/web/static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const build = option('--build', path.join(here, '../build'));
const chromium = option('--chromium', '/usr/bin/chromium');
const pageDir = path.join(build, 'web/page');
if (!fs.existsSync(path.join(pageDir, 'quorview-engine.wasm'))) {
  console.error(`web benchmark: the page was not built (${pageDir}): it needs Debian's emscripten`);
  process.exit(1);
}
const puppeteer = createRequire(path.join(here, '../tests/host/web/package.json'))('puppeteer-core');

const REPETITIONS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Native: the Frames benchmarks' time per frame, full scan-out included,
// one repetition (the web and native runs take turns, so that a change in the
// machine's load reaches both alike).
function nativeMicrosPerFrame() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorview-web-bench-')), 'native.json');
  execFileSync(path.join(build, 'bench/quorview_bench'),
               ['--benchmark_filter=^Frames/', `--benchmark_out=${out}`, '--benchmark_out_format=json',
                '--benchmark_repetitions=1'],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  const figures = {};
  const report = JSON.parse(fs.readFileSync(out, 'utf8'));
  fs.rmSync(path.dirname(out), { recursive: true });
  for (const b of report.benchmarks)
    figures[b.run_name.replace('Frames/', '').toLowerCase()] = b['us/frame'];
  return figures;
}

const scenarios = JSON.parse(execFileSync(path.join(build, 'bench/web_bench_keys'), { encoding: 'utf8' }));

const { server, address } = await serveFolders({ '/': pageDir });
const browser = await launchChromium(puppeteer, chromium);

// The page runs the scenario's keys as fast as it can, showing only the last
// frame: the time from frame `from` to frame `to`. Then the time it takes to
// show a picture in the page, each line changed.
async function webMicrosPerFrame({ keys, from, to }) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 720 });
  await page.goto(`${address}/?frames=${to}&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction((to) => quorview.done === to, { timeout: 120000, polling: 100 }, to);
  const [start, end] = await page.evaluate((from, to) => [quorview.boundaries[from - 1], quorview.boundaries[to - 1]],
                                          from, to);
  const showing = await page.evaluate(() => {
    const times = [];
    for (let i = 0; i < 20; ++i) times.push(quorview.showAnew());
    return times.sort((a, b) => a - b)[10];
  });
  await page.close();
  return { machine: (end - start) * 1000 / (to - from), showing: showing * 1000 };
}

// In real time: the longest document (the third) scrolled down and up, Down
// and Up held in turn for 0.6 s each, and Chromium's account of its main
// thread (TaskDuration) over those frames, in a page of `width` x `height`.
// (A document scrolled one way only soon comes to its end, and rests.)
// `processor`: as in a browser without WebGL2, the engine scaling the
// picture and the page putting it in a 2D canvas.
async function mainThreadWhileScrolling(width, height, processor = false) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width, height });
  await page.evaluateOnNewDocument(() => localStorage.setItem('quorview.helpSeen', '1'));
  if (processor) {
    await page.evaluateOnNewDocument(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
      };
    });
  }
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await page.goto(address + '/#document=3');
  await page.waitForFunction(() => quorview.place.kind === 'document' && quorview.place.atRest &&
                             quorview.refreshes.length > 60, { timeout: 20000 });
  const taskTime = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = { task: await taskTime(), frame: await page.evaluate(() => quorview.frame),
                   work: await page.evaluate(() => quorview.work.length) };
  for (const key of ['ArrowDown', 'ArrowUp', 'ArrowDown', 'ArrowUp']) {
    await page.keyboard.down(key);
    await new Promise((resolve) => setTimeout(resolve, 600));
    await page.keyboard.up(key);
  }
  const after = { task: await taskTime(), frame: await page.evaluate(() => quorview.frame) };
  const { work, drawing } = await page.evaluate((from) => ({ work: quorview.work.slice(from), drawing: quorview.drawing }),
                                                before.work);
  await context.close();
  return { perFrame: (after.task - before.task) * 1000 / (after.frame - before.frame),
           program: median(work), longest: Math.max(...work), drawing };
}

const rows = [];
const names = ['gliding', 'scrolling'];
const runs = { gliding: [], scrolling: [] }, native = { gliding: [], scrolling: [] };
for (let i = 0; i < REPETITIONS; ++i) {
  const figures = nativeMicrosPerFrame();
  for (const name of names) {
    native[name].push(figures[name]);
    runs[name].push(await webMicrosPerFrame(scenarios[name]));
  }
}
for (const name of names) {
  const machine = median(runs[name].map((r) => r.machine));
  const showing = median(runs[name].map((r) => r.showing));
  const natively = median(native[name]);
  rows.push([`stand-in PC while ${name === 'gliding' ? 'the selection glides' : 'a document scrolls'}: ` +
             'WebAssembly / native',
             `${Math.round(1e6 / machine)} / ${Math.round(1e6 / natively)} frames/s ` +
             `(${(natively / machine).toFixed(2)} of native)`, 'at least a third of native']);
  rows.push([`  showing a picture whose every line changed (960x720)`, `${(showing / 1000).toFixed(2)} ms`, '']);
}
// Today's page of 960x720, then the larger ones the graphics card is for,
// each beside the processor's scaling at the same size in the same run.
const SIZES = [
  { width: 960, height: 720, target: 2 },
  { width: 1280, height: 960, target: 1, verdict: true },
  { width: 2880, height: 2160, target: 1, verdict: true },
];
for (const size of SIZES) {
  const card = [], processor = [];
  for (let i = 0; i < REPETITIONS; ++i) {
    card.push(await mainThreadWhileScrolling(size.width, size.height));
    if (size.verdict) processor.push(await mainThreadWhileScrolling(size.width, size.height, true));
  }
  const perFrame = median(card.map((s) => s.perFrame));
  const verdict = size.verdict ? (perFrame <= size.target ? ' met' : ' MISSED') : '';
  rows.push([`main thread per frame while a document scrolls, ${size.width}x${size.height} ` +
             `(Chromium's TaskDuration; the picture drawn by ${card[0].drawing})`,
             `${perFrame.toFixed(2)} ms${verdict}`, `at most ${size.target} ms`]);
  rows.push(['  of which the program and the picture, in the animation frame: median / longest',
             `${median(card.map((s) => s.program)).toFixed(2)} / ${Math.max(...card.map((s) => s.longest)).toFixed(2)} ms`, '']);
  if (!size.verdict) continue;
  const onProcessor = median(processor.map((s) => s.perFrame));
  rows.push([`  the same scaled by the processor (${processor[0].drawing}): graphics card / processor`,
             `${perFrame.toFixed(2)} / ${onProcessor.toFixed(2)} ms (${(perFrame / onProcessor).toFixed(2)})`, '']);
}

await browser.close();
server.close();

console.log('| figure | this run | target |\n|---|---|---|');
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
