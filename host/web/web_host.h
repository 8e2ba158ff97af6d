// The web host: the stand-in PC on a web page, compiled to WebAssembly.
//
// The program owns its call stack and polls ports in loops, so the page
// cannot call it once a frame: at every frame boundary the frame pump
// (host/pump/) has the host show the finished picture and hand control back
// to the browser (Asyncify unwinds the program's stack), and the page's next
// animation frame resumes it where it stood. Keys, the page's size and its
// controls reach the host between frames; the keys go on to the pump, which
// gives them to the machine at the next boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/capture/key_script.h"
#include "host/pump/pump.h"
#include "host/web/place.h"
#include "host/window/coverage.h"
#include "host/window/layout.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"
#include "host/web/screen_reading.h"

namespace web {

// The page's clock (performance.now(), in milliseconds) as the pump's.
pump::Time pageTime(double milliseconds);

class WebHost final : public pump::Host {
 public:
  // A run with a script: its keys are pressed at their frames as the
  // recorder presses them, and the run stops after frame `stopFrame`.
  struct Script {
    capture::KeyScript keys;
    uint64_t stopFrame = 0;
  };

  // `onCard`: the page scales the picture on the graphics card, so the host
  // hands it the machine's lines as they are; otherwise the host scales the
  // picture itself and hands the page the scaled rows. `screenHeld`: the
  // page is to ask for a place (goTo) and nothing is shown until it shows.
  WebHost(std::optional<Script> script, bool onCard, bool screenHeld);

  // Runs the program, then shows the farewell screen under a DOS prompt until
  // a key or restart(); then again, for as long as the page is open.
  [[noreturn]] void run();

  // ---- what the pump calls at each boundary ----
  void frameEnded(const pc::FrameRecord& record) override;
  void take(const pc::FrameRecord& record) override;
  void present() override;
  pump::Time now() const override;

  // The page's keys, by the page's clock: they reach the keyboard at the
  // next frame boundary.
  void key(pc::Key key, bool down, pump::Time when);
  void releaseHeldKeys();
  void restart();
  // Keys the page types for a person's touches: a key held or let go, a tap
  // of a key, or the way to a menu entry or a document (see Guide). A way
  // `held` runs as fast as the page can with the screen held, until the
  // first frame that shows its place.
  void hold(pc::Key key, bool down);
  void tap(pc::Key key);
  void goTo(const Place& destination, bool held);
  // The page's size in device pixels: the picture is laid out and scaled for
  // it, and shown again at once.
  void resize(int width, int height);
  // The machine's picture, 720x400, as RGBA bytes.
  const uint8_t* pictureRgba();
  // Shows the machine's picture again as if every line had changed (what a
  // frame of a scrolling document costs the page; for the benchmark).
  void showAnew();

  // An animation frame began at `when`: how many emulated frames to run in
  // it. The page was hidden: shown again, the display's rate is learned anew.
  uint64_t refreshed(pump::Time when);
  void pause() { lockAsked_ = false; }
  const pacing::Pacer& pacer() const { return pump_.pacer(); }
  // What the display decodes, as text: a document whole, else the screen
  // shown; valid until the next call.
  const char* copiedText();

 private:
  void runOnce(pc::Machine& machine);
  void takePicture(const pc::Picture& picture);
  void sendLines(const pc::Picture& picture);
  void sendTaps();
  void showScaled(bool everything);
  void seePlace(const pc::FrameRecord& record);
  void followGuide(uint64_t frame);
  void giveUpTheWay();
  void logKey(uint64_t frame, pc::Key key, bool press);

  std::optional<Script> script_;
  pump::Pump pump_;
  // The page presents at every animation frame, so its frames are locked to
  // the display's refreshes, learnt from the callbacks' timestamps (where
  // they show no steady rate, the pacer keeps exact time and tries again
  // later by itself); shown again, the page learns the display anew.
  bool lockAsked_ = false;
  double sliceStart_ = 0;  // when the page last resumed a scripted run
  pc::Machine* machine_ = nullptr;
  bool ended_ = false;          // the program has ended: the farewell screen
  bool restartAsked_ = false;
  ScreenReading reading_;
  bool idle_ = false;
  uint64_t idleFrom_ = 0;  // the first frame that began with the program idle
  std::string copied_;
  PlaceTracker places_;
  Place place_;
  Guide guide_;
  bool screenHeld_ = false;     // a way under way with the screen held
  uint64_t wayBegan_ = 0;       // the frame the way was asked for at

  bool onCard_;
  unsigned ringTop_ = 0;  // the ring line of the picture's first line, as last sent to the card
  std::vector<uint64_t> sentRingChanges_ = std::vector<uint64_t>(pc::Picture::HEIGHT, ~uint64_t(0));
  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(pc::Picture::WIDTH * pc::Picture::HEIGHT);
  std::vector<uint32_t> exported_;  // the picture as pictureRgba() last gave it
  std::vector<uint64_t> shownChanges_ = std::vector<uint64_t>(pc::Picture::HEIGHT, ~uint64_t(0));
  std::vector<bool> changedRows_ = std::vector<bool>(pc::Picture::HEIGHT, true);
  window::CoverageScaler scaler_;
  window::Rect target_;
  std::vector<uint32_t> scaled_;
};

}  // namespace web
