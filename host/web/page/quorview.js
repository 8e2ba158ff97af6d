// The page around the web host: loads the engine, paces it by the browser's
// animation frames, draws what it hands over into the canvas, passes keys on
// and offers fullscreen and saving the picture.
//
// ?frames=N&keys=SCRIPT runs the viewer as the recorder does instead: the key
// script's keys at their frames, as fast as the page can, stopping after
// frame N (window.quorview.done then holds N).
'use strict';
(function () {
  const WIDTH = 720, HEIGHT = 400;
  const params = new URLSearchParams(location.search);
  const scripted = params.has('frames');
  const canvas = document.getElementById('picture');
  const message = document.getElementById('message');
  const controls = document.getElementById('controls');
  const restartButton = document.getElementById('restart');
  const context = canvas.getContext('2d', { alpha: false });

  // What tests and benchmarks look at.
  const state = window.quorview = {
    version: '@QUORVIEW_VERSION@',  // put in by the build
    ready: false, frame: -1, ended: false, done: null, error: null,
    refreshes: [],  // [timestamp, frame shown, refreshes a frame] for each animation frame, the last REFRESHES_KEPT
    boundaries: [], // scripted: milliseconds the program had run by the end of each frame
    work: [],       // milliseconds the program ran in each animation frame that ran it
  };
  const REFRESHES_KEPT = 2000;

  function fail(text) {
    state.error = text;
    message.textContent = text;
    message.hidden = false;
    canvas.hidden = true;
    controls.hidden = true;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('QuorView runs as WebAssembly, which this browser does not offer. ' +
         'Open the page in a current browser (Firefox, Chromium, Safari).');
    return;
  }

  // The engine is built for WebAssembly's 128-bit vectors: a module that
  // uses one (i8x16.popcnt) validates only where the browser has them.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                     65, 0, 253, 15, 253, 98, 11]);
  if (!WebAssembly.validate(SIMD_PROBE)) {
    fail('QuorView runs as WebAssembly with 128-bit vectors (SIMD), which this browser does not offer. ' +
         'Open the page in Chrome or Edge 91, Firefox 89, Safari 16.4 or later.');
    return;
  }

  let lastError = '';
  let codeBuffer = 0;
  let image = null;  // ImageData over the engine's scaled picture

  const Module = window.Module = {
    locateFile: (name) => name,
    print: (text) => console.log(text),
    printErr: (text) => { lastError = text; console.error(text); },
    onAbort: (what) => fail('QuorView stopped: ' + (lastError || what) +
                            ' (is quorview-engine.wasm beside this page?)'),
    onRuntimeInitialized: start,
  };

  Module.placePicture = (x, y, width, height) => {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = width;
    canvas.height = height;
    canvas.style.left = x / ratio + 'px';
    canvas.style.top = y / ratio + 'px';
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    image = null;
  };

  Module.showRows = (pixels, width, height, first, end) => {
    const bytes = width * height * 4;
    if (!image || image.data.buffer !== Module.HEAPU8.buffer || image.data.byteOffset !== pixels) {
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, bytes), width, height);
    }
    context.putImageData(image, 0, 0, 0, first, width, end - first);
  };

  Module.frameShown = (frame, ended) => {
    state.frame = frame;
    if (scripted) state.boundaries[frame] = running + (performance.now() - resumed);
    if (ended !== state.ended) {
      state.ended = !!ended;
      restartButton.hidden = !state.ended;
    }
  };

  Module.scriptDone = (frame) => { state.done = frame; };

  function resume() {
    const wake = Module.resumeProgram;
    Module.resumeProgram = null;
    if (wake) wake();
  }

  // The page's size in device pixels, so that the picture is scaled into
  // the pixels the display has rather than left to the browser's blurring.
  function resize() {
    const ratio = window.devicePixelRatio || 1;
    Module._quorview_resize(Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio));
  }

  function watchResolution() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { resize(); watchResolution(); }, { once: true });
  }

  function tick(now) {
    requestAnimationFrame(tick);
    if (document.hidden) return;
    const frames = Module._quorview_refresh(now);
    if (frames > 0) {
      const began = performance.now();
      for (let i = 0; i < frames && Module.resumeProgram; ++i) resume();
      state.work.push(performance.now() - began);
      if (state.work.length > REFRESHES_KEPT) state.work.shift();
    }
    state.refreshes.push([now, state.frame, Module._quorview_refreshes_per_frame()]);
    if (state.refreshes.length > REFRESHES_KEPT) state.refreshes.shift();
  }

  // A scripted run: as fast as the page can, in slices (the host hands
  // control back after each) that leave the page responsive. The time the
  // program runs is kept apart from the time the page gives the browser
  // between slices.
  let running = 0, resumed = 0;
  function runScripted() {
    if (state.done !== null || !Module.resumeProgram) return;
    resumed = performance.now();
    resume();
    running += performance.now() - resumed;
    setTimeout(runScripted, 0);
  }

  function key(event, down) {
    if (down && event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      toggleFullscreen();
      event.preventDefault();
      return;
    }
    Module.stringToUTF8(event.code, codeBuffer, 32);
    // The stand-in keyboard repeats a held key itself. The key reaches the
    // machine at the time it happened, on the clock of the animation frames.
    const kept = Module._quorview_key(codeBuffer, event.repeat ? -1 : down ? 1 : 0, event.timeStamp);
    if (kept && !event.ctrlKey && !event.metaKey && !event.altKey) event.preventDefault();
  }

  function releaseKeys() { Module._quorview_release_keys(); }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }

  // The picture as the VGA drew it, 720x400 dot for dot, as a PNG.
  function picturePng() {
    const dots = document.createElement('canvas');
    dots.width = WIDTH;
    dots.height = HEIGHT;
    const pixels = Module._quorview_picture();
    const copy = new Uint8ClampedArray(Module.HEAPU8.subarray(pixels, pixels + WIDTH * HEIGHT * 4));
    dots.getContext('2d').putImageData(new ImageData(copy, WIDTH, HEIGHT), 0, 0);
    return new Promise((resolve) => dots.toBlob(resolve, 'image/png'));
  }
  state.picturePng = picturePng;

  // Milliseconds to show the picture again with every line changed.
  state.showAnew = () => {
    const began = performance.now();
    Module._quorview_show_anew();
    return performance.now() - began;
  };

  async function savePicture() {
    const blob = await picturePng();
    const stamp = new Date().toISOString().slice(0, 19).replace('T', '-').replace(/:/g, '');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `quorview-${stamp}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // The controls show while the mouse moves and fade after a while.
  let restingTimer = 0;
  function wakeControls() {
    controls.classList.remove('resting');
    clearTimeout(restingTimer);
    restingTimer = setTimeout(() => controls.classList.add('resting'), 3000);
  }

  function start() {
    codeBuffer = Module._malloc(32);
    let script = 0;
    if (scripted) {
      const text = params.get('keys') || '';
      const length = Module.lengthBytesUTF8(text) + 1;
      script = Module._malloc(length);
      Module.stringToUTF8(text, script, length);
    }
    const frames = Number(params.get('frames'));
    if (scripted && !(Number.isInteger(frames) && frames >= 0)) {
      fail(`frames=${params.get('frames')}: a frame number is a whole number from 0 up.`);
      return;
    }
    // Runs the program to its first frame boundary.
    Module._quorview_start(script, frames);
    if (!Module.resumeProgram) {
      fail('QuorView could not start: ' + lastError);
      return;
    }
    resize();
    watchResolution();
    window.addEventListener('resize', resize);
    window.addEventListener('keydown', (event) => key(event, true));
    window.addEventListener('keyup', (event) => key(event, false));
    window.addEventListener('blur', releaseKeys);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) return;
      releaseKeys();
      Module._quorview_pause();
    });
    for (const button of controls.querySelectorAll('button'))
      button.addEventListener('mousedown', (event) => event.preventDefault());  // keys stay with the page
    document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    document.getElementById('save').addEventListener('click', savePicture);
    restartButton.addEventListener('click', () => Module._quorview_restart());
    window.addEventListener('mousemove', wakeControls);
    wakeControls();
    state.ready = true;
    if (scripted) runScripted();
    else requestAnimationFrame(tick);
  }

  const engine = document.createElement('script');
  engine.src = 'quorview-engine.js';
  engine.onerror = () => fail('QuorView could not load quorview-engine.js, the part of the page that runs the viewer. ' +
                              'Serve this folder whole, over http (not as a file), and reload.');
  document.body.appendChild(engine);
})();
