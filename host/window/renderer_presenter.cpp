#include "host/window/renderer_presenter.h"

#include <algorithm>
#include <optional>

#include "host/window/x_window.h"

namespace window {
namespace {

constexpr int PICTURE_PITCH = int(pc::Picture::WIDTH * sizeof(uint32_t));

// Rows [first, end) of the picture into the texture, in as many pieces as the
// picture's ring keeps them in.
void upload(SDL_Texture* texture, const pc::Picture& picture, unsigned first, unsigned end) {
  for (unsigned row = first; row < end;) {
    unsigned rows = std::min(end - row, picture.linesInOneRun(row));
    SDL_Rect area{0, int(row), int(pc::Picture::WIDTH), int(rows)};
    SDL_UpdateTexture(texture, &area, picture.line(row), PICTURE_PITCH);
    row += rows;
  }
}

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
  if (shown_) {
    upload(picture_, *shown_, 0, pc::Picture::HEIGHT);
    return;
  }
  std::vector<uint32_t> black(pc::Picture::WIDTH * pc::Picture::HEIGHT);
  SDL_UpdateTexture(picture_, nullptr, black.data(), PICTURE_PITCH);
}

// Only the runs of changed rows are sent to the graphics card.
void RendererPresenter::take(const pc::Picture& picture, const std::vector<bool>& changed) {
  shown_ = &picture;
  for (unsigned row = 0; row < pc::Picture::HEIGHT;) {
    if (!changed[row]) {
      ++row;
      continue;
    }
    unsigned end = row;
    while (end < pc::Picture::HEIGHT && changed[end]) ++end;
    upload(picture_, picture, row, end);
    row = end;
  }
}

void RendererPresenter::present(bool) {
  std::optional<WindowHold> hold;
  if (holdsWindow_) hold.emplace(SDL_RenderGetWindow(renderer_));
  if (hold && !hold->windowExists()) return;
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
