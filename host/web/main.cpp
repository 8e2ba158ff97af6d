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
// run presses its keys at their frames and stops after `stopFrame`. Runs for
// as long as the page is open, handing control back at every frame. Returns
// at once with 0, having written the fault to the console, when the script
// cannot be read.
EMSCRIPTEN_KEEPALIVE int quorview_start(const char* keyScript, double stopFrame) {
  std::optional<web::WebHost::Script> script;
  if (keyScript) {
    try {
      script = web::WebHost::Script{capture::parseKeyScript(keyScript, "keys"), uint64_t(stopFrame)};
    } catch (const capture::UsageError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 0;
    }
  }
  static web::WebHost running(std::move(script));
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
