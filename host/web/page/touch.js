// A person's touches typed as the keys they mean; the program is the one
// that runs everywhere, the page only types keys for it.
//
//   - The touch keys (Up, Down, Enter, Esc) are pressed while a finger is on
//     them, and let go when it leaves: held, they repeat as a held key does.
//   - In the menu a swipe up or down moves the selection one entry, as a
//     list follows the finger on a phone: a swipe up is Down, a swipe down
//     Up. A tap on an entry glides there, the page typing Down or Up one glide
//     after another; a tap on the selected entry is Enter.
//   - In a document a finger moved up holds Down, moved down holds Up, for as
//     long as it keeps moving that way: once it stops (or lifts) the key is
//     let go, and the document coasts to rest by its own inertia.
//
// A mouse does the same as a finger.
'use strict';
window.quorviewTouch = function ({ typeKey, holdKey, tapKey, goTo, entryAt, canvas, touchKeys, state }) {
  const TAP_SLOP = 10;   // CSS pixels a tap may move
  const TAP_MS = 500;    // ... and how long it may last
  const SWIPE = 24;      // CSS pixels up or down that make a swipe
  const STEP = 4;        // CSS pixels of movement that hold a key in a document
  const STILL_MS = 150;  // a finger that has not moved for this long lets its key go

  for (const button of touchKeys.querySelectorAll('button')) {
    const code = button.dataset.code;
    let pointer = null;
    button.addEventListener('pointerdown', (event) => {
      if (pointer !== null) return;
      pointer = event.pointerId;
      button.setPointerCapture(pointer);
      button.classList.add('held');
      typeKey(code, true);
      event.preventDefault();
    });
    const letGo = (event) => {
      if (event.pointerId !== pointer) return;
      pointer = null;
      button.classList.remove('held');
      typeKey(code, false);
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, letGo);
    // A key pressed without a pointer (Enter on it after Tab, a screen
    // reader's click) is a tap.
    button.addEventListener('click', (event) => { if (event.detail === 0) tapKey(code); });
  }

  let gesture = null;  // the finger followed: where it began and what it holds

  function hold(code) {
    if (gesture.held === code) return;
    if (gesture.held) holdKey(gesture.held, false);
    gesture.held = code;
    if (code) holdKey(code, true);
  }

  function followInDocument(y) {
    const moved = y - gesture.anchor;
    if (Math.abs(moved) < STEP) return;
    hold(moved < 0 ? 'ArrowDown' : 'ArrowUp');
    gesture.anchor = y;
    clearTimeout(gesture.stillTimer);
    gesture.stillTimer = setTimeout(() => { if (gesture) hold(null); }, STILL_MS);
  }

  function swipeInMenu(dx, dy) {
    if (gesture.swiped || Math.abs(dy) < SWIPE || Math.abs(dy) <= Math.abs(dx)) return;
    gesture.swiped = true;
    tapKey(dy < 0 ? 'ArrowDown' : 'ArrowUp');
  }

  // The picture's dot under a point of the page.
  function dotAt(clientX, clientY) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((clientX - box.left) * 720 / box.width), Math.floor((clientY - box.top) * 400 / box.height)];
  }

  function tap(clientX, clientY) {
    if (state.place.kind !== 'menu') return;
    const entry = entryAt(...dotAt(clientX, clientY));
    if (!entry) return;
    if (entry === state.place.number) tapKey('Enter');
    else goTo('menu', entry);
  }

  document.addEventListener('pointerdown', (event) => {
    if (gesture || event.button > 0 || event.target.closest('button, #help, #message')) return;
    gesture = { pointer: event.pointerId, x: event.clientX, y: event.clientY, began: event.timeStamp,
                anchor: event.clientY, moved: false, swiped: false, held: null, stillTimer: 0 };
  });

  document.addEventListener('pointermove', (event) => {
    if (!gesture || event.pointerId !== gesture.pointer) return;
    const dx = event.clientX - gesture.x, dy = event.clientY - gesture.y;
    if (Math.hypot(dx, dy) > TAP_SLOP) gesture.moved = true;
    if (state.place.kind === 'menu') swipeInMenu(dx, dy);
    else if (state.place.kind === 'document') followInDocument(event.clientY);
  });

  function end(event) {
    if (!gesture || event.pointerId !== gesture.pointer) return;
    hold(null);
    clearTimeout(gesture.stillTimer);
    const tapped = event.type === 'pointerup' && !gesture.moved && event.timeStamp - gesture.began < TAP_MS;
    gesture = null;
    if (tapped) tap(event.clientX, event.clientY);
  }
  document.addEventListener('pointerup', end);
  document.addEventListener('pointercancel', end);
};
