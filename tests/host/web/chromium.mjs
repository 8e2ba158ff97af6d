// Debian's Chromium, headless, as the page's tests and benchmark start it.
// Without a graphics card Chromium draws WebGL2 with SwiftShader, on the
// processor: asked for by name, so that every machine draws the page's
// picture the same way, and allowed (Chromium no longer falls back to it by
// itself). As root (in CI) Chromium's sandbox cannot start.
export const CHROMIUM_FLAGS = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export function launchChromium(puppeteer, executablePath, extra = []) {
  const args = [...CHROMIUM_FLAGS, ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args });
}
