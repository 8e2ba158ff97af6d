// Scaling by coverage on the graphics card, one direction at a time: first
// across into a texture as wide as the target, one strip per target column
// sampling the picture at that column's coverage position; then down into
// the window, one strip per target row. The renderer's bilinear filter does
// the mixing. A window smaller than the picture is drawn by enlarging's
// filtered step instead.
#pragma once

#include <vector>

#include "host/window/enlarging_presenter.h"

namespace window {

class CoveragePresenter final : public EnlargingPresenter {
 public:
  using EnlargingPresenter::EnlargingPresenter;
  ~CoveragePresenter() override;

 protected:
  void draw(const PictureLayout& layout) override;
  void dropTextures() override;

 private:
  bool drawByCoverage(const Rect& target);

  SDL_Texture* across_ = nullptr;  // the picture scaled across
  Rect coverageFor_;
  std::vector<SDL_Vertex> acrossStrips_, downStrips_;
  std::vector<int> acrossCorners_, downCorners_;
};

}  // namespace window
