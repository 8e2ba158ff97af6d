#include "host/window/renderer_presenter.h"

namespace window {
namespace {

constexpr int PICTURE_PITCH = int(pc::Picture::WIDTH * sizeof(uint32_t));

}  // namespace

RendererPresenter::RendererPresenter(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  maxTextureWidth_ = info.max_texture_width;
  maxTextureHeight_ = info.max_texture_height;
  vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  createPictureTexture();
}

RendererPresenter::~RendererPresenter() {
  if (picture_) SDL_DestroyTexture(picture_);
  SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::createPictureTexture() {
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               int(pc::Picture::WIDTH), int(pc::Picture::HEIGHT));
  if (!picture_) return;
  std::vector<uint32_t> black(pc::Picture::WIDTH * pc::Picture::HEIGHT);
  SDL_UpdateTexture(picture_, nullptr, shown_ ? shown_->pixels.data() : black.data(), PICTURE_PITCH);
}

// Only the runs of changed rows are sent to the graphics card.
void RendererPresenter::take(const pc::Picture& picture, const std::vector<bool>& changed) {
  shown_ = &picture;
  for (int row = 0; row < int(pc::Picture::HEIGHT);) {
    if (!changed[size_t(row)]) {
      ++row;
      continue;
    }
    int end = row;
    while (end < int(pc::Picture::HEIGHT) && changed[size_t(end)]) ++end;
    SDL_Rect rows{0, row, int(pc::Picture::WIDTH), end - row};
    SDL_UpdateTexture(picture_, &rows, &picture.pixels[size_t(row) * pc::Picture::WIDTH], PICTURE_PITCH);
    row = end;
  }
}

void RendererPresenter::present(bool) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  draw(layoutPicture(width, height));
  SDL_RenderPresent(renderer_);
}

std::vector<uint32_t> RendererPresenter::shownPixels(int* width, int* height) const {
  SDL_GetRendererOutputSize(renderer_, width, height);
  std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
  return pixels;
}

bool RendererPresenter::canWaitForDisplay() const { return vsync_; }

void RendererPresenter::presentsNeverWait() {
  vsync_ = false;
  waitForDisplay(false);
}

void RendererPresenter::waitForDisplay(bool wait) { SDL_RenderSetVSync(renderer_, wait ? 1 : 0); }

void RendererPresenter::deviceReset() {
  dropTextures();
  if (picture_) SDL_DestroyTexture(picture_);
  createPictureTexture();
}

}  // namespace window
