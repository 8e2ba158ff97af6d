// The page's entry points into the web host (called from quorview.js).
#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/capture/usage_error.h"
#include "host/web/dom_keys.h"
#include "host/web/web_host.h"

namespace {

web::WebHost* host = nullptr;

}  // namespace

extern "C" {

// Starts the viewer; with a key script (NUL-terminated text, or null) the
// run presses its keys at their frames and stops after `stopFrame`. With
// `onCard` the page scales the picture on the graphics card; with
// `screenHeld` the page asks for a place next (quorview_go_to, held), and
// nothing is shown before it. Runs for as long as the page is open, handing
// control back at every frame. Returns at once with 0, having written the
// fault to the console, when the script cannot be read.
EMSCRIPTEN_KEEPALIVE int quorview_start(const char* keyScript, double stopFrame, int onCard, int screenHeld) {
  std::optional<web::WebHost::Script> script;
  if (keyScript) {
    try {
      script = web::WebHost::Script{capture::parseKeyScript(keyScript, "keys"), uint64_t(stopFrame)};
    } catch (const capture::UsageError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 0;
    }
  }
  static web::WebHost running(std::move(script), onCard != 0, screenHeld != 0);
  host = &running;
  host->run();
}

// A key went down (1) or up (0), or the browser repeats it (-1: the stand-in
// keyboard repeats keys itself), by KeyboardEvent.code, at the page's time
// `when` (KeyboardEvent.timeStamp). Returns 1 when the page keeps the key
// from the browser, 0 when the browser may act on it too.
EMSCRIPTEN_KEEPALIVE int quorview_key(const char* code, int down, double when) {
  auto key = web::domKey(code);
  if (!key) return 0;
  if (host && down >= 0) host->key(key->key, down != 0, web::pageTime(when));  // -1: the browser repeating it
  return key->keptFromBrowser ? 1 : 0;
}

// The key at `code` held (1) or let go (0) from the next frame on, or
// tapped (-1), typed for a touch (a finger dragged over a document, a swipe
// in the menu).
EMSCRIPTEN_KEEPALIVE void quorview_type_key(const char* code, int down) {
  auto key = web::domKey(code);
  if (!host || !key) return;
  if (down < 0)
    host->tap(key->key);
  else
    host->hold(key->key, down != 0);
}

// The way to menu entry `number` (kind 1) or document `number` (kind 2),
// typed one key after another as the viewer comes to rest; with `held` as
// fast as the page can, the screen held until the place shows. Returns 0,
// doing nothing, for a place the viewer does not have.
EMSCRIPTEN_KEEPALIVE int quorview_go_to(int kind, int number, int held) {
  web::PlaceKind place = web::PlaceKind(kind);
  bool exists = (place == web::PlaceKind::Menu && number >= 1 && number <= web::ENTRY_COUNT) ||
                (place == web::PlaceKind::Document && number >= 1 && number <= web::DOCUMENT_COUNT);
  if (!exists || !host) return 0;
  host->goTo({place, number, true}, held != 0);
  return 1;
}

// The menu entry whose field holds dot (x, y) of the picture, or 0.
EMSCRIPTEN_KEEPALIVE int quorview_entry_at(int x, int y) { return web::entryAt(x, y); }

EMSCRIPTEN_KEEPALIVE void quorview_release_keys() {
  if (host) host->releaseHeldKeys();
}

EMSCRIPTEN_KEEPALIVE void quorview_restart() {
  if (host) host->restart();
}

EMSCRIPTEN_KEEPALIVE void quorview_resize(int width, int height) {
  if (host) host->resize(width, height);
}

// An animation frame began at `now` (its timestamp, in milliseconds): how
// many emulated frames to run in it.
EMSCRIPTEN_KEEPALIVE int quorview_refresh(double now) { return host ? int(host->refreshed(web::pageTime(now))) : 0; }

// The page was hidden: shown again, it goes on from where it stood and
// learns the display anew (it may be another).
EMSCRIPTEN_KEEPALIVE void quorview_pause() {
  if (host) host->pause();
}

// What the pacer has learnt: refreshes a frame is shown for (0: by the wall
// clock, not locked to the display), and the display's rate (0: not yet
// known).
EMSCRIPTEN_KEEPALIVE int quorview_refreshes_per_frame() {
  return host && host->pacer().locked() ? host->pacer().refreshesPerFrame() : 0;
}
EMSCRIPTEN_KEEPALIVE double quorview_refresh_rate() { return host ? host->pacer().learnedRefreshHz() : 0; }

EMSCRIPTEN_KEEPALIVE void quorview_show_anew() {
  if (host) host->showAnew();
}

EMSCRIPTEN_KEEPALIVE const char* quorview_copied_text() { return host ? host->copiedText() : ""; }

EMSCRIPTEN_KEEPALIVE const uint8_t* quorview_picture() { return host ? host->pictureRgba() : nullptr; }

}  // extern "C"
