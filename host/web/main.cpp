// The page's entry points into the web host (called from quorview.js).
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "host/capture/usage_error.h"
#include "host/pacing/pacer.h"
#include "host/web/dom_keys.h"
#include "host/web/web_host.h"

namespace {

web::WebHost* host = nullptr;

// The page presents at every animation frame, so its frames are locked to
// the display's refreshes, learnt from the callbacks' timestamps. Where the
// pacer finds no steady rate in them (a page still loading, a stalled tab)
// it keeps exact time; the page asks it to lock again a while later, and
// whenever the page is shown again.
constexpr pacing::Clock::duration RELOCK_AFTER = std::chrono::seconds(2);
pacing::Pacer pacer{pacing::Time{}, 0};
std::optional<pacing::Time> lockAsked;
uint64_t framesRun = 0;  // across restarts: the boundary the page is at

pacing::Time pageTime(double milliseconds) {
  return pacing::Time{std::chrono::duration_cast<pacing::Clock::duration>(
      std::chrono::duration<double, std::milli>(milliseconds))};
}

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
// keyboard repeats keys itself), by KeyboardEvent.code. Returns 1 when the page keeps
// the key from the browser, 0 when the browser may act on it too.
EMSCRIPTEN_KEEPALIVE int quorview_key(const char* code, int down) {
  auto key = web::domKey(code);
  if (!key) return 0;
  if (host && down >= 0) host->key(key->key, down != 0);  // -1: the browser repeating it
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
EMSCRIPTEN_KEEPALIVE int quorview_refresh(double now) {
  pacing::Time when = pageTime(now);
  if (!lockAsked || (!pacer.locked() && when - *lockAsked > RELOCK_AFTER)) {
    pacer.lockToDisplay(0, framesRun, when);
    lockAsked = when;
  }
  uint64_t frames = pacer.refreshed(when, framesRun);
  framesRun += frames;
  return int(frames);
}

// The page was hidden: shown again, it goes on from where it stood and
// learns the display anew (it may be another).
EMSCRIPTEN_KEEPALIVE void quorview_pause() { lockAsked.reset(); }

// What the pacer has learnt: refreshes a frame is shown for (0: by the wall
// clock, not locked to the display), and the display's rate (0: not yet
// known).
EMSCRIPTEN_KEEPALIVE int quorview_refreshes_per_frame() { return pacer.locked() ? pacer.refreshesPerFrame() : 0; }
EMSCRIPTEN_KEEPALIVE double quorview_refresh_rate() { return pacer.learnedRefreshHz(); }

EMSCRIPTEN_KEEPALIVE void quorview_show_anew() {
  if (host) host->showAnew();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* quorview_picture() { return host ? host->pictureRgba() : nullptr; }

}  // extern "C"
