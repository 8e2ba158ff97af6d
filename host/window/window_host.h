// The window host: the stand-in PC in an SDL2 window, in real time.
//
// One thread. The frame pump (host/pump/) calls the host at each frame
// boundary: it takes the finished picture in and presents it when the pump
// says (locked to the display: at each refresh until the pacer asks for the
// next frame; in exact time: if it changed, as soon as its frame has run),
// and while it waits it hands the pump the window's keys. The
// drawing itself is a presenter's (presenter.h). Closing the window throws
// pc::HostStop through the program, which ends it at once from wherever it
// is.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/pacing/pacer.h"
#include "host/pump/pump.h"
#include "host/window/presenter.h"
#include "host/window/x_window.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"

namespace window {

// Sees the host at work from outside (the benchmark, tests).
class HostObserver {
 public:
  virtual ~HostObserver() = default;
  // At each frame boundary, once the wall clock has reached it, before the
  // window's events are handled (events pushed here reach the next frame).
  virtual void boundaryReached(const pc::Machine& machine, uint64_t boundary) {
    (void)machine;
    (void)boundary;
  }
  // After each present of a new picture.
  virtual void presented() {}
};

class WindowHost final : public pump::Host {
 public:
  // Opens the window, black until the first picture arrives.
  // Returns nullptr and SDL's reason in *error when no display can be opened.
  static std::unique_ptr<WindowHost> open(std::string* error);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Runs the program on a new machine to its end, then shows the screen it
  // left under a DOS prompt until a key or the close. Returns the program's
  // exit status (0 when the window was closed first).
  int run(const std::vector<std::string>& arguments);

  // Drives `machine` from now on: its frames are shown and paced, the window's
  // keys reach its keyboard. The machine must outlive the host. run() does
  // this with a machine of its own.
  void attach(pc::Machine& machine);
  // After the program's end: any key (other than the hot keys) closes.
  void awaitDismissal();

  void setObserver(HostObserver* observer) { observer_ = observer; }
  SDL_Window* sdlWindow() const { return window_; }
  // What the window shows now, as XRGB pixels, and its size in pixels.
  std::vector<uint32_t> shownPixels(int* width, int* height) const;
  // Whether the picture is scaled on the processor into the window's own
  // pixels (no graphics card to do it) rather than drawn by a renderer.
  bool scalesOnProcessor() const { return presenter_->scalesOnProcessor(); }
  // Whether the frames are locked to the display's refreshes now.
  bool lockedToDisplay() const;
  // Shows the frame's picture at once and handles the window's events, with
  // no machine to drive (the tests of what the window shows).
  void showFrame(const pc::FrameRecord& record);

  // ---- what the pump calls at each boundary ----
  void frameEnded(const pc::FrameRecord& record) override;
  void take(const pc::FrameRecord& record) override;
  void present() override;
  void boundaryReached(uint64_t boundary) override;
  void wait(pump::Time until, bool restless) override;
  std::optional<uint64_t> shownInFull() const override;
  void lockedToDisplay(bool locked) override;

 private:
  WindowHost();
  bool create(std::string* error);
  void takePicture(const pc::Picture& picture);
  void lockToDisplayIfAllowed();
  double displayRefreshHz() const;
  void presentNow();
  bool handleEvents();  // whether there were any
  pump::Time eventTime(Uint32 timestamp) const;
  pump::Time keyTime(const SDL_KeyboardEvent& event);
  void keyDown(const SDL_KeyboardEvent& event);
  void keyUp(const SDL_KeyboardEvent& event);
  void toggleFullscreen();
  std::optional<SDL_DisplayMode> machineRateMode() const;
  void coverDisplay();
  void saveScreenshotNow();
  void copyText();
  void showInTitle(const std::string& note);

  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  // The picture on show: the machine's own, which stays until its next
  // frame is painted. Rows whose change counts moved since are redone.
  pc::Picture blank_;
  const pc::Picture* shown_ = &blank_;
  std::vector<uint64_t> shownChanges_ = std::vector<uint64_t>(pc::Picture::HEIGHT);
  std::vector<bool> changedRows_ = std::vector<bool>(pc::Picture::HEIGHT, true);
  bool redraw_ = true;
  bool repaintWhole_ = true;  // the window's pixels were lost (resized, exposed)

  pc::Machine* machine_ = nullptr;
  pump::Pump pump_;
  bool mayLock_ = false;  // presents wait for the display, and the timing may follow it
  uint64_t boundary_ = 0;
  bool dismissOnKey_ = false;
  std::optional<uint64_t> drawnFrame_;  // the last frame whose picture was drawn
  uint64_t titleResetBoundary_ = 0;
  std::optional<SDL_Rect> windowedAt_;
  ServerClock serverClock_;
  std::optional<Uint32> keyHappened_;  // on SDL's clock: the X server's time of the key event SDL passes on next  // where the window was before it covered the display itself
  HostObserver* observer_ = nullptr;
};

}  // namespace window
