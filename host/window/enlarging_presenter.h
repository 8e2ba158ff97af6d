// Drawing where the renderer cannot filter geometry (SDL's software
// renderer): the picture enlarged by whole factors with nearest neighbour
// keeps every dot the same size, and the filtered step down to the target
// then only blends at dot edges, and not at all where a factor is whole.
#pragma once

#include "host/window/renderer_presenter.h"

namespace window {

class EnlargingPresenter : public RendererPresenter {
 public:
  using RendererPresenter::RendererPresenter;
  ~EnlargingPresenter() override;

 protected:
  void draw(const PictureLayout& layout) override;
  void dropTextures() override;

 private:
  SDL_Texture* enlarged_ = nullptr;  // the picture enlarged by whole factors
  PictureLayout enlargedFor_;
};

}  // namespace window
