#include "host/window/enlarging_presenter.h"

namespace window {

EnlargingPresenter::~EnlargingPresenter() { dropTextures(); }

void EnlargingPresenter::dropTextures() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  enlarged_ = nullptr;
}

void EnlargingPresenter::draw(const PictureLayout& layout) {
  SDL_Rect target{layout.target.x, layout.target.y, layout.target.width, layout.target.height};
  int enlargedWidth = layout.prescaleX * int(pc::Picture::WIDTH);
  int enlargedHeight = layout.prescaleY * int(pc::Picture::HEIGHT);
  bool fits = (!maxTextureWidth_ || enlargedWidth <= maxTextureWidth_) &&
              (!maxTextureHeight_ || enlargedHeight <= maxTextureHeight_);
  bool enlarge = (layout.prescaleX > 1 || layout.prescaleY > 1) && fits && SDL_RenderTargetSupported(renderer_);
  if (enlarge && (!enlarged_ || enlargedFor_.prescaleX != layout.prescaleX ||
                  enlargedFor_.prescaleY != layout.prescaleY)) {
    dropTextures();
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, enlargedWidth,
                                  enlargedHeight);
    if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlargedFor_ = layout;
  }
  if (enlarge && enlarged_) {
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, enlarged_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    return;
  }
  SDL_SetTextureScaleMode(picture_, enlarge ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_RenderCopy(renderer_, picture_, nullptr, &target);
}

}  // namespace window
