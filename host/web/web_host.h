// The web host: the stand-in PC on a web page, compiled to WebAssembly.
//
// The program owns its call stack and polls ports in loops, so the page
// cannot call it once a frame: at every frame boundary the host shows the
// finished picture and hands control back to the browser (Asyncify unwinds
// the program's stack), and the page's next animation frame resumes it where
// it stood. Keys, the page's size and its controls reach the host between
// frames and are taken in at the next boundary.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/capture/key_script.h"
#include "host/window/coverage.h"
#include "host/window/layout.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"

namespace web {

class WebHost final : public pc::FrameListener {
 public:
  // A run with a script: its keys are pressed at their frames as the
  // recorder presses them, and the run stops after frame `stopFrame`.
  struct Script {
    capture::KeyScript keys;
    uint64_t stopFrame = 0;
  };

  explicit WebHost(std::optional<Script> script) : script_(std::move(script)) {}

  // Runs the program, then shows the farewell screen under a DOS prompt until
  // a key or restart(); then again, for as long as the page is open.
  [[noreturn]] void run();

  void frameFinished(const pc::FrameRecord& record) override;

  // The page's keys: they reach the keyboard at the next frame boundary.
  void key(pc::Key key, bool down);
  void releaseHeldKeys();
  void restart();
  // The page's size in device pixels: the picture is laid out and scaled for
  // it, and shown again at once.
  void resize(int width, int height);
  // The last picture, 720x400, as RGBA bytes.
  const uint8_t* pictureRgba() const { return reinterpret_cast<const uint8_t*>(rgba_.data()); }
  // Shows the machine's picture again as if every line had changed (what a
  // frame of a scrolling document costs the page; for the benchmark).
  void showAnew();

 private:
  struct PageKey {
    pc::Key key;
    bool down;
  };

  void runOnce(pc::Machine& machine);
  void takePicture(const pc::Picture& picture);
  void present(bool everything);
  void takePageKeys();
  void deliverScriptKeys(uint64_t frame);

  std::optional<Script> script_;
  size_t nextScriptEvent_ = 0;
  double sliceStart_ = 0;  // when the page last resumed a scripted run
  pc::Machine* machine_ = nullptr;
  bool ended_ = false;          // the program has ended: the farewell screen
  bool restartAsked_ = false;
  std::vector<PageKey> pageKeys_;
  std::bitset<pc::KEY_COUNT> held_;

  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(pc::Picture::WIDTH * pc::Picture::HEIGHT);
  std::vector<uint64_t> shownChanges_ = std::vector<uint64_t>(pc::Picture::HEIGHT, ~uint64_t(0));
  std::vector<bool> changedRows_ = std::vector<bool>(pc::Picture::HEIGHT, true);
  window::CoverageScaler scaler_;
  window::Rect target_;
  std::vector<uint32_t> scaled_;
};

}  // namespace web
