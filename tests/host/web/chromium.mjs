// Debian's Chromium, headless, as the page's tests and benchmark start it,
// and what the tests that drive it share of their command line:
//   node FILE ... [--chromium PATH]
// Without a graphics card Chromium draws WebGL2 with SwiftShader, on the
// processor: asked for by name, so that every machine draws the page's
// picture the same way, and allowed (Chromium no longer falls back to it by
// itself). As root (in CI) Chromium's sandbox cannot start.
import fs from 'node:fs';

export const CHROMIUM_FLAGS = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export function launchChromium(puppeteer, executablePath, extra = []) {
  const args = [...CHROMIUM_FLAGS, ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args });
}

// The value after `name` on the command line, else `fallback`.
export function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

// What cannot run is said plainly, after the test's `label`, and the test
// fails rather than passes.
export const sayMissing = (label) => (what) => {
  console.error(`${label}: ${what}`);
  process.exit(1);
};

// The Chromium --chromium names (Debian's by default) and its driver,
// puppeteer-core, as npm ci installed it beside this file; `missing` says
// what is not there.
export async function chromiumAndDriver(missing) {
  const chromium = option('--chromium', '/usr/bin/chromium');
  if (!fs.existsSync(chromium)) missing(`no Chromium at ${chromium} (scripts/deps installs Debian's chromium)`);
  try {
    return { chromium, puppeteer: (await import('puppeteer-core')).default };
  } catch (error) {
    missing(`puppeteer-core is not installed in tests/host/web (scripts/deps runs npm ci there): ${error.message}`);
  }
}

// Chromium started headless with only `args` (and without its sandbox as
// root), or `missing` says why it did not start.
export async function startBrowser({ chromium, puppeteer }, missing, args = []) {
  if (process.getuid && process.getuid() === 0) args = [...args, '--no-sandbox'];
  try {
    return await puppeteer.launch({ executablePath: chromium, headless: true, args });
  } catch (error) {
    missing(`Chromium (${chromium}) did not start: ${error.message}`);
  }
}
