// The page's screen as text: copied (the "Copy text" button, Ctrl+Shift+C)
// and read aloud. The canvas is named for screen readers, and a visually
// hidden live region holds the text a person would read there, which the
// engine hands over each time the screen comes to rest: the menu whole as
// it appears, after a glide the entry it stopped at and its description, a
// document whole (a region to read through at one's own pace; the arrow
// keys still scroll the picture), the farewell. Where the person asks for
// reduced motion, nothing the page adds moves.
'use strict';
(function () {
  const Module = window.Module;
  const state = window.quorview;
  if (!Module || !state) return;  // the page could not start (its own message says why)
  const canvas = document.getElementById('picture');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'QuorView, the Quorle information viewer');

  const style = document.createElement('style');
  style.textContent =
    '.visually-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; border: 0;' +
    ' overflow: hidden; clip: rect(0 0 0 0); clip-path: inset(50%); white-space: pre; }\n' +
    '@media (prefers-reduced-motion: reduce) {' +
    ' *, *::before, *::after { transition: none !important; animation: none !important; } }\n';
  document.head.appendChild(style);

  const region = document.createElement('div');
  region.id = 'screen-text';
  region.className = 'visually-hidden';
  region.setAttribute('role', 'region');
  region.setAttribute('aria-label', 'The screen as text');
  region.setAttribute('aria-live', 'polite');
  document.body.appendChild(region);

  // A line a row, the blank rows left out.
  state.readings = [];  // every text handed over, for the tests
  Module.screenRead = (text) => {
    state.readings.push({ frame: state.frame, text });
    const lines = text.split('\n').filter((line) => line.trim() !== '');
    region.replaceChildren(...lines.map((line) => {
      const row = document.createElement('p');
      row.textContent = line;
      return row;
    }));
  };

  // What the display decodes: a document whole, else the screen shown.
  function copiedText() { return Module.UTF8ToString(Module._quorview_copied_text()); }
  state.copiedText = copiedText;
  async function copyText() {
    try {
      await navigator.clipboard.writeText(copiedText());
      state.copied = (state.copied || 0) + 1;
    } catch (error) {
      state.copyError = error.message;
      console.error('QuorView could not copy the screen: ' + error.message);
    }
  }

  const save = document.getElementById('save');
  const copy = document.createElement('button');
  copy.id = 'copy';
  copy.type = 'button';
  copy.title = 'Copy the screen as text, a document whole (Ctrl+Shift+C)';
  copy.textContent = 'Copy text';
  copy.addEventListener('mousedown', (event) => event.preventDefault());  // keys stay with the page
  copy.addEventListener('click', copyText);
  save.after(copy);

  // Before the page's own key handling: the program never sees the key.
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'KeyC' || !event.ctrlKey || !event.shiftKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    event.stopPropagation();
    if (!event.repeat) copyText();
  }, true);
  document.addEventListener('keyup', (event) => {
    if (event.code === 'KeyC' && event.ctrlKey && event.shiftKey) event.stopPropagation();
  }, true);
})();
