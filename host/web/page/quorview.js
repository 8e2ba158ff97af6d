// The page around the web host: loads the engine, paces it by the browser's
// animation frames, draws what it hands over into the canvas (picture.js),
// passes keys on, types the keys a person's touches mean (touch.js), and
// offers fullscreen, saving the picture and help. It says in plain words
// what keeps it from running.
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
  const help = document.getElementById('help');
  const helpButton = document.getElementById('help-button');
  const touchKeys = document.getElementById('touch-keys');
  const touchToggle = document.getElementById('touch-toggle');
  const canLockKeys = !!(navigator.keyboard && navigator.keyboard.lock);

  // What tests and benchmarks look at.
  const state = window.quorview = {
    version: '@QUORVIEW_VERSION@',  // put in by the build
    ready: false, frame: -1, ended: false, done: null, error: null,
    place: { kind: 'elsewhere', number: 0, atRest: false },  // where the viewer stands (see host/web/place.h)
    typed: [],      // [frame, key, pressed] for every key the machine was given, the last REFRESHES_KEPT
    drawn: [],      // the frames whose pictures were put on the canvas, the last REFRESHES_KEPT
    drawing: null,      // 'webgl2' or '2d'
    keyboardLock: canLockKeys ? 'unlocked' : 'unavailable',  // Esc in fullscreen: 'locked' once the browser grants it
    refreshes: [],  // [timestamp, frame shown, refreshes a frame] for each animation frame, the last REFRESHES_KEPT
    boundaries: [], // scripted: milliseconds the program had run by the end of each frame
    work: [],       // milliseconds the program ran in each animation frame that ran it
  };
  const REFRESHES_KEPT = 2000;

  // Whatever stops the page is said instead of the picture, and nothing
  // that cannot work is left to click.
  function fail(text) {
    state.error = text;
    message.textContent = text;
    message.hidden = false;
    for (const element of [canvas, controls, touchKeys, help]) element.hidden = true;
  }

  if (location.protocol === 'file:') {
    fail('QuorView cannot run from a file opened in the browser: serve this folder over http, for example with ' +
         '"python3 -m http.server" run in it, and open http://localhost:8000/ instead.');
    return;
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

  const ENGINE = 'quorview-engine.wasm';
  const WHOLE_FOLDER = 'put the page\'s whole folder, from one build, on the server and reload.';
  let lastError = '';
  let codeBuffer = 0;
  let picture = null;  // the drawing: picture.js's graphics card or processor
  let area = { x: 0, y: 0 };  // where the engine's picture area begins on the page, in CSS pixels

  // The engine's .wasm fetched and compiled here, so that a file the server
  // lacks or one that is damaged is told apart in plain words.
  async function instantiateEngine(imports, receive) {
    let response;
    try {
      response = await fetch(ENGINE, { credentials: 'same-origin' });
    } catch (error) {
      fail(`QuorView could not reach the server for ${ENGINE} (${error.message}): check the connection and reload.`);
      return;
    }
    if (!response.ok) {
      fail(`QuorView could not load ${ENGINE}: the server answered ${response.status} ${response.statusText}.`.replace(' .', '.') +
           ' To fix it, ' + WHOLE_FOLDER);
      return;
    }
    let made;
    try {
      made = await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    } catch (error) {
      fail(`${ENGINE} is damaged: it is not the WebAssembly this page needs (${error.message}). To fix it, ` +
           WHOLE_FOLDER);
      return;
    }
    receive(made.instance, made.module);
  }

  const Module = window.Module = {
    locateFile: (name) => name,
    print: (text) => console.log(text),
    printErr: (text) => { lastError = text; console.error(text); },
    onAbort: (what) => { if (!state.error) fail('QuorView stopped: ' + (lastError || what)); },
    instantiateWasm: (imports, receive) => {
      instantiateEngine(imports, receive);
      return {};
    },
    onRuntimeInitialized: start,
  };

  Module.placePicture = (x, y, width, height) => {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = width;
    canvas.height = height;
    canvas.style.left = area.x + x / ratio + 'px';
    canvas.style.top = area.y + y / ratio + 'px';
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    picture.resize(width, height, null);
  };

  Module.setTaps = (across, down, stride) => {
    const numbers = (pointer, pixels) => Module.HEAP32.slice(pointer >> 2, (pointer >> 2) + pixels * stride);
    picture.resize(canvas.width, canvas.height, { across: numbers(across, canvas.width), down: numbers(down, canvas.height),
                                                  stride });
  };

  Module.showRows = (pixels, width, height, first, end) => picture.showRows(Module.HEAPU8, pixels, width, height, first, end);
  Module.showLines = (pixels, first, count) => picture.uploadLines(Module.HEAPU8, pixels, first, count);
  // While an animation frame runs the program's frames the picture is drawn
  // once, after the last (or at a later animation frame, once the graphics
  // card has drawn the one before); otherwise at once.
  let runningFrames = false;
  Module.drawPicture = (top) => {
    picture.draw(top);
    if (!runningFrames) picture.flush(true);
  };

  // Frame `frame` has ended; `taken`: its picture went to the canvas.
  Module.frameShown = (frame, ended, taken) => {
    state.frame = frame;
    if (taken) {
      state.drawn.push(frame);
      if (state.drawn.length > REFRESHES_KEPT) state.drawn.shift();
    }
    if (scripted) state.boundaries[frame] = running + (performance.now() - resumed);
    if (ended !== state.ended) {
      state.ended = !!ended;
      restartButton.hidden = !state.ended;
    }
  };

  Module.scriptDone = (frame) => { state.done = frame; };

  const PLACE_KINDS = ['elsewhere', 'menu', 'document'];
  Module.placeShown = (kind, number, atRest) => {
    state.place = { kind: PLACE_KINDS[kind], number, atRest: !!atRest };
    if (!scripted) followInAddress();
  };

  Module.keyGiven = (frame, key, pressed) => {
    state.typed.push([frame, key, !!pressed]);
    if (state.typed.length > REFRESHES_KEPT) state.typed.shift();
  };

  function resume() {
    const wake = Module.resumeProgram;
    Module.resumeProgram = null;
    if (wake) wake();
  }

  // ---- where things go ----

  // The touch keys and the controls beside them take a band at the right of
  // a page wider than 4:3 (the controls at its left) or at the bottom of a
  // taller one; the picture gets the rest. Their sizes in CSS pixels.
  const KEYS_ACROSS = 86, CONTROLS_ACROSS = 104, KEYS_AND_CONTROLS_DOWN = 128;

  function touchShown() { return !touchKeys.hidden; }

  // The picture's area in CSS pixels; the engine lays the picture out in it,
  // in device pixels, so that it is scaled into the pixels the display has
  // rather than left to the browser's blurring.
  function resize() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth, height = window.innerHeight;
    const wide = width * 3 >= height * 4;
    document.body.classList.toggle('touch', touchShown());
    area = { x: 0, y: 0, width, height };
    if (touchShown()) {
      if (wide) area = { x: CONTROLS_ACROSS, y: 0, width: width - CONTROLS_ACROSS - KEYS_ACROSS, height };
      else area = { x: 0, y: 0, width, height: height - KEYS_AND_CONTROLS_DOWN };
      placeTouchBand(wide);
    } else {
      for (const element of [controls, touchKeys]) element.removeAttribute('style');
    }
    const deviceWidth = Math.max(1, Math.round(area.width * ratio)), deviceHeight = Math.max(1, Math.round(area.height * ratio));
    Module._quorview_resize(deviceWidth, deviceHeight);
  }

  function placeTouchBand(wide) {
    const set = (element, style) => { element.removeAttribute('style'); Object.assign(element.style, style); };
    if (wide) {
      set(touchKeys, { right: '10px', top: '0', bottom: '0', flexDirection: 'column', justifyContent: 'center' });
      set(controls, { left: '8px', width: CONTROLS_ACROSS - 16 + 'px', top: '0', bottom: '0', right: 'auto',
                      flexDirection: 'column', justifyContent: 'center' });
    } else {
      set(touchKeys, { left: '0', right: '0', bottom: '12px', justifyContent: 'center' });
      set(controls, { left: '0', right: '0', bottom: '76px', justifyContent: 'center', flexWrap: 'wrap' });
    }
  }

  function watchResolution() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { resize(); watchResolution(); }, { once: true });
  }

  // ---- time ----

  function tick(now) {
    requestAnimationFrame(tick);
    if (document.hidden) return;
    const frames = Module._quorview_refresh(now);
    const began = performance.now();
    runningFrames = true;
    for (let i = 0; i < frames && Module.resumeProgram; ++i) resume();
    runningFrames = false;
    picture.flush();
    if (frames > 0) {
      state.work.push(performance.now() - began);
      if (state.work.length > REFRESHES_KEPT) state.work.shift();
    }
    state.refreshes.push([now, state.frame, Module._quorview_refreshes_per_frame()]);
    if (state.refreshes.length > REFRESHES_KEPT) state.refreshes.shift();
  }

  // A link's place reached as fast as the page can, in slices that leave the
  // page responsive, then real time from the first frame that shows it: the
  // pacer learns the display anew from there.
  const SLICE_MS = 20;
  let reaching = false;
  function runReaching() {
    if (!reaching) {
      Module._quorview_pause();
      requestAnimationFrame(tick);
      return;
    }
    const began = performance.now();
    while (reaching && Module.resumeProgram && performance.now() - began < SLICE_MS) resume();
    setTimeout(runReaching, 0);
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

  // ---- keys ----

  // A key by its KeyboardEvent.code, down or up, as the page types it.
  function typeKey(code, down) {
    if (state.ended && down) {
      startAgain();
      return;
    }
    Module.stringToUTF8(code, codeBuffer, 32);
    Module._quorview_key(codeBuffer, down ? 1 : 0, performance.now());
  }

  // Keys the page types for touches, at the start of the next frame as the
  // recorder types them: held or let go, or tapped (let go two frames later).
  function typeForTouch(code, down) {
    if (state.ended) {
      if (down) startAgain();
      return;
    }
    Module.stringToUTF8(code, codeBuffer, 32);
    Module._quorview_type_key(codeBuffer, down);
  }
  const holdKey = (code, down) => typeForTouch(code, down ? 1 : 0);
  const tapKey = (code) => typeForTouch(code, -1);

  // The way to a menu entry or a document, typed a key at a time; `held`:
  // as fast as the page can, the screen held until the place shows.
  function goTo(kind, number, held = false) {
    return Module._quorview_go_to(PLACE_KINDS.indexOf(kind), number, held ? 1 : 0) === 1;
  }

  // After the end only a key the program itself reads starts it again, and
  // never with a shortcut's modifier.
  const STARTS_AGAIN = new Set(['Enter', 'NumpadEnter', 'Escape', 'ArrowUp', 'ArrowDown', 'Numpad8', 'Numpad2']);
  function startsAgain(event) {
    return STARTS_AGAIN.has(event.code) && !event.ctrlKey && !event.altKey && !event.metaKey && !event.repeat;
  }

  function opensHelp(event) {
    return !event.ctrlKey && !event.altKey && !event.metaKey && (event.code === 'F1' || event.key === '?');
  }

  // Enter and Space on a button focused by Tab press that button; every other
  // key goes on to the program.
  function pressesFocusedButton(event) {
    return document.activeElement instanceof HTMLButtonElement &&
           ['Enter', 'NumpadEnter', 'Space'].includes(event.code);
  }

  function keyDown(event) {
    if (opensHelp(event)) {
      toggleHelp();
      event.preventDefault();
      return;
    }
    if (!help.hidden) {
      closeHelp();
      if (event.code === 'Escape') {
        event.preventDefault();
        return;
      }
    }
    if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (pressesFocusedButton(event)) return;
    if (state.ended) {
      if (startsAgain(event)) {
        startAgain();
        event.preventDefault();
      }
      return;
    }
    passKey(event, true);
  }

  function keyUp(event) {
    if (opensHelp(event) || pressesFocusedButton(event)) return;
    passKey(event, false);
  }

  function passKey(event, down) {
    Module.stringToUTF8(event.code, codeBuffer, 32);
    // The stand-in keyboard repeats a held key itself. The key reaches the
    // machine at the time it happened, on the clock of the animation frames.
    const kept = Module._quorview_key(codeBuffer, event.repeat ? -1 : down ? 1 : 0, event.timeStamp);
    if (kept && !event.ctrlKey && !event.metaKey && !event.altKey) event.preventDefault();
  }

  function releaseKeys() { Module._quorview_release_keys(); }

  function startAgain() { Module._quorview_restart(); }

  // ---- fullscreen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }

  // In fullscreen the page asks for Esc, so that a tap of it reaches the
  // program; the browser still leaves fullscreen when Esc is held.
  function fullscreenChanged() {
    if (!canLockKeys) return;
    if (!document.fullscreenElement) {
      state.keyboardLock = 'unlocked';
      return;
    }
    navigator.keyboard.lock(['Escape']).then(() => { state.keyboardLock = 'locked'; },
                                              () => { state.keyboardLock = 'refused'; });
  }

  function describeEscape() {
    const note = document.getElementById('escape-note');
    if (canLockKeys)
      note.innerHTML = 'in fullscreen a tap of <kbd>Esc</kbd> reaches the viewer, and holding <kbd>Esc</kbd> ' +
                       'leaves fullscreen';
  }

  // ---- pictures ----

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
  // What the canvas shows, RGBA, top row first.
  state.shownPixels = () => picture.pixels();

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

  // ---- help, and the controls ----

  const HELP_SEEN = 'quorview.helpSeen', TOUCH_ASKED = 'quorview.touchKeys';
  const FIRST_HELP_MS = 8000;
  function remembered(name) {
    try { return localStorage.getItem(name); } catch { return null; }
  }
  function remember(name, value) {
    try { localStorage.setItem(name, value); } catch { /* a browser that keeps nothing asks again next time */ }
  }

  let helpTimer = 0;
  function openHelp(forMs) {
    help.hidden = false;
    helpButton.setAttribute('aria-expanded', 'true');
    clearTimeout(helpTimer);
    if (forMs) helpTimer = setTimeout(closeHelp, forMs);
  }
  function closeHelp() {
    clearTimeout(helpTimer);
    if (help.contains(document.activeElement)) helpButton.focus();
    help.hidden = true;
    helpButton.setAttribute('aria-expanded', 'false');
  }
  function toggleHelp() {
    if (help.hidden) openHelp(0);
    else closeHelp();
  }

  // The touch keys show on a touch screen, and anywhere when asked for.
  const coarsePointer = matchMedia('(pointer: coarse)');
  function showTouchKeys() {
    const asked = remembered(TOUCH_ASKED);
    touchKeys.hidden = !(asked === null ? coarsePointer.matches : asked === 'shown');
    touchToggle.setAttribute('aria-pressed', String(!touchKeys.hidden));
    touchToggle.textContent = touchKeys.hidden ? 'Show the touch keys' : 'Hide the touch keys';
    resize();
  }

  // The controls show while the mouse moves and fade after a while.
  let restingTimer = 0;
  function wakeControls() {
    controls.classList.remove('resting');
    clearTimeout(restingTimer);
    restingTimer = setTimeout(() => controls.classList.add('resting'), 3000);
  }

  // ---- the address ----

  // The address follows the person: #entry=N while the menu rests on entry
  // N, #document=N while document N is open. A document gets an entry of the
  // browser's history of its own above the menu's, so that going back in
  // the browser (or a phone's back gesture) is Esc; leaving it by a key takes
  // that entry away again.
  const NOTE_MS = 6000;
  let unwinding = false;  // the page itself went back: the next popstate is its own
  let noteTimer = 0;

  function addressOf(fragment) { return location.pathname + location.search + fragment; }
  function inDocumentEntry() { return !!(history.state && history.state.quorview === 'document'); }

  function followInAddress() {
    const place = state.place;
    if (unwinding || linkUnderWay) return;
    if (place.kind === 'document') {
      const address = addressOf(`#document=${place.number}`);
      if (inDocumentEntry()) history.replaceState({ quorview: 'document' }, '', address);
      else history.pushState({ quorview: 'document' }, '', address);
    } else if (place.kind === 'menu' && place.atRest) {
      if (inDocumentEntry()) {
        unwinding = true;
        history.back();
      } else {
        history.replaceState({ quorview: 'menu' }, '', addressOf(`#entry=${place.number}`));
      }
    } else if (place.kind === 'elsewhere' && state.ended) {
      history.replaceState(null, '', addressOf(''));
    }
  }

  // The page's own entries of the history carry a state; one without it
  // and with a place in its address is one the person typed.
  function historyMoved() {
    if (unwinding) {
      unwinding = false;
      followInAddress();
    } else if (history.state === null && location.hash) {
      followLink(linkInAddress(), false);
    } else if (state.place.kind === 'document' && !inDocumentEntry()) {
      tapKey('Escape');
    } else {
      followInAddress();
    }
  }

  function showNote(text) {
    const note = document.getElementById('note');
    note.textContent = text;
    note.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note.hidden = true; }, NOTE_MS);
  }

  // A link to a place, #entry=N or #document=N, as [kind, number]; a
  // fragment that is none, as itself; no fragment, null.
  function linkInAddress() {
    let fragment = location.hash.slice(1);
    try { fragment = decodeURIComponent(fragment); } catch { /* shown as it stands */ }
    if (!fragment) return null;
    const link = /^(entry|document)=(\d{1,3})$/.exec(fragment);
    return link ? [link[1] === 'entry' ? 'menu' : 'document', Number(link[2])] : fragment;
  }

  // The link's place reached, as fast as the page can when the page opens
  // (`held`: nothing shown before the place), in real time when the person
  // types one into the address. A place the viewer has not, or anything else
  // the page does not know, gives the menu, and a note saying so in one line.
  let linkUnderWay = false;
  function followLink(link, held) {
    if (Array.isArray(link) && goTo(link[0], link[1], held)) {
      linkUnderWay = true;
      return;
    }
    if (Array.isArray(link) && link[0] === 'menu')
      showNote(`There is no entry ${link[1]}: the menu's entries are 1 to 6. Here is the menu.`);
    else if (Array.isArray(link))
      showNote(`There is no document ${link[1]}: the documents are 1 to 5. Here is the menu.`);
    else
      showNote(`This page does not know the place #${link}; it knows #entry=1 to 6 and #document=1 to 5. Here is the menu.`);
    linkUnderWay = goTo('menu', 1, held);
  }

  // The way to a place ended: there, or given up for a key the person typed.
  Module.wayEnded = () => {
    linkUnderWay = false;
    reaching = false;
    followInAddress();
  };

  // ---- offline ----

  // The service worker keeps the page's files; a new build's worker waits
  // until this page has all of its own, then takes over, so that the next
  // visit gets the new build whole.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    const takeOver = (worker) => worker && worker.postMessage('take over');
    navigator.serviceWorker.register('sw.js').then((registration) => {
      takeOver(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => { if (worker.state === 'installed') takeOver(worker); });
      });
    }, (error) => console.warn('QuorView will not work offline:', error.message));
  }

  // ---- the start ----

  function choosePicture() {
    picture = window.quorviewPicture.graphicsCard(canvas, () => Module._quorview_show_anew());
    if (!picture) picture = window.quorviewPicture.processor(canvas);
    state.drawing = picture.kind;
  }

  function listen() {
    window.addEventListener('resize', resize);
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', releaseKeys);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) return;
      releaseKeys();
      Module._quorview_pause();
    });
    document.addEventListener('fullscreenchange', fullscreenChanged);
    for (const button of document.querySelectorAll('#controls button, #touch-keys button'))
      button.addEventListener('mousedown', (event) => event.preventDefault());  // a click leaves the focus where it was
    document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    document.getElementById('save').addEventListener('click', savePicture);
    restartButton.addEventListener('click', startAgain);
    helpButton.addEventListener('click', toggleHelp);
    document.getElementById('help-close').addEventListener('click', closeHelp);
    touchToggle.addEventListener('click', () => {
      remember(TOUCH_ASKED, touchKeys.hidden ? 'shown' : 'hidden');
      showTouchKeys();
    });
    coarsePointer.addEventListener('change', showTouchKeys);
    window.addEventListener('mousemove', wakeControls);
    window.addEventListener('popstate', historyMoved);
    window.quorviewTouch({ typeKey, holdKey, tapKey, goTo, entryAt: (x, y) => Module._quorview_entry_at(x, y), canvas,
                           touchKeys, state });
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
    choosePicture();
    const link = scripted ? null : linkInAddress();
    // Runs the program to its first frame boundary.
    Module._quorview_start(script, frames, picture.kind === 'webgl2' ? 1 : 0, link ? 1 : 0);
    if (!Module.resumeProgram) {
      fail('QuorView could not start: ' + lastError);
      return;
    }
    controls.hidden = false;
    describeEscape();
    showTouchKeys();
    watchResolution();
    listen();
    wakeControls();
    keepForOffline();
    if (link) followLink(link, true);
    reaching = linkUnderWay;
    if (!scripted && remembered(HELP_SEEN) === null) {
      remember(HELP_SEEN, '1');
      openHelp(FIRST_HELP_MS);
    }
    state.ready = true;
    if (scripted) runScripted();
    else runReaching();
  }

  const engine = document.createElement('script');
  engine.src = 'quorview-engine.js';
  engine.onerror = () => fail('QuorView could not load quorview-engine.js, the part of the page that runs the viewer. ' +
                              'To fix it, ' + WHOLE_FOLDER);
  document.body.appendChild(engine);
})();
