// Without a graphics card the picture is scaled by coverage on the processor,
// straight into the window's own pixels, and only the rows a changed line
// reaches are sent to the display: a renderer in software would redraw the
// whole window every frame.
#pragma once

#include "host/window/coverage.h"
#include "host/window/layout.h"
#include "host/window/presenter.h"

namespace window {

class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}
  // Whether the window has pixels of its own to draw into (SDL would
  // otherwise back them with a renderer of its own again).
  static bool available(SDL_Window* window);

  void take(const pc::Picture& picture, const std::vector<bool>& changed) override;
  void present(bool whole) override;
  std::vector<uint32_t> shownPixels(int* width, int* height) const override;
  bool scalesOnProcessor() const override { return true; }

 private:
  SDL_Window* const window_;
  const pc::Picture* shown_ = nullptr;
  std::vector<bool> changed_ = std::vector<bool>(pc::Picture::HEIGHT, true);  // since the last present
  CoverageScaler scaler_;
  SDL_Surface* scaledInto_ = nullptr;  // the window surface the scaler last wrote
  Rect scaledTarget_;
  std::vector<uint32_t> scaledBeside_;  // for a surface of another format
};

}  // namespace window
