// A way of drawing the picture in the window, behind one small interface:
// the host hands it the picture's changed rows, and asks it to present.
//
// - CoveragePresenter: the graphics card scales by coverage (the default
//   where a renderer filters drawn geometry);
// - EnlargingPresenter: whole-factor enlarging, then a filtered step down
//   (SDL's software renderer, asked for by name);
// - SurfacePresenter: scaled by coverage on the processor straight into the
//   window's own pixels (where drawing would be done in software anyway).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace window {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // `picture` is on show from now on (it stays where it is until the machine
  // paints its next frame); its rows whose entry in `changed` is set are new.
  virtual void take(const pc::Picture& picture, const std::vector<bool>& changed) = 0;
  // Draws the picture fitted to the window's drawable size and presents it;
  // `whole` when the window's pixels were lost (resized, exposed).
  virtual void present(bool whole) = 0;
  // What the window shows now, as XRGB pixels, and its size in pixels.
  virtual std::vector<uint32_t> shownPixels(int* width, int* height) const = 0;

  // Whether presents can wait for the display's refresh, and turning that on
  // or off.
  virtual bool canWaitForDisplay() const { return false; }
  virtual void waitForDisplay(bool wait) { (void)wait; }
  // The graphics device lost what it held: everything is made again.
  virtual void deviceReset() {}
  virtual bool scalesOnProcessor() const { return false; }
};

// The way of drawing for `window`: a renderer where a graphics card draws
// (presents waiting for the display when `vsync`), the window's own pixels
// where drawing would be done in software anyway, a renderer asked for by
// name (SDL_RENDER_DRIVER) as asked. Null, with SDL's reason in *error,
// when none can be had.
std::unique_ptr<Presenter> makePresenter(SDL_Window* window, bool vsync, std::string* error);

}  // namespace window
