#include "host/window/surface_presenter.h"

#include <algorithm>

namespace window {

bool SurfacePresenter::available(SDL_Window* window) { return SDL_GetWindowSurface(window) != nullptr; }

void SurfacePresenter::take(const pc::Picture& picture, const std::vector<bool>& changed) {
  shown_ = &picture;
  for (size_t row = 0; row < changed_.size(); ++row)
    if (changed[row]) changed_[row] = true;
}

// A new surface (the window was resized) or lost pixels: black all round,
// and the picture scaled anew. In any other format than the picture's the
// rows are scaled beside the surface, then converted into it.
void SurfacePresenter::present(bool lost) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || !shown_) return;
  PictureLayout layout = layoutPicture(surface->w, surface->h);
  bool whole = lost || surface != scaledInto_ || layout.target != scaledTarget_;
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.resize(int(pc::Picture::WIDTH), int(pc::Picture::HEIGHT), layout.target.width, layout.target.height);
    scaledInto_ = surface;
    scaledTarget_ = layout.target;
  }
  bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
  const Rect& t = layout.target;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  uint8_t* origin = static_cast<uint8_t*>(surface->pixels) + size_t(t.y) * surface->pitch +
                    size_t(t.x) * surface->format->BytesPerPixel;
  if (!direct) scaledBeside_.resize(size_t(t.width) * size_t(t.height));
  uint8_t* into = direct ? origin : reinterpret_cast<uint8_t*>(scaledBeside_.data());
  int pitch = direct ? surface->pitch : t.width * 4;
  const pc::Picture& shown = *shown_;
  std::vector<RowSpan> spans =
      scaler_.scale([&](int y) { return shown.line(unsigned(y)); }, changed_, into, pitch);
  if (!direct) {
    for (const RowSpan& span : spans)
      SDL_ConvertPixels(t.width, span.end - span.first, SDL_PIXELFORMAT_RGB888, into + size_t(span.first) * pitch,
                        pitch, surface->format->format, origin + size_t(span.first) * surface->pitch,
                        surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::fill(changed_.begin(), changed_.end(), false);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  std::vector<SDL_Rect> rects;
  for (const RowSpan& span : spans) rects.push_back({t.x, t.y + span.first, t.width, span.end - span.first});
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
}

std::vector<uint32_t> SurfacePresenter::shownPixels(int* width, int* height) const {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  *width = surface ? surface->w : 0;
  *height = surface ? surface->h : 0;
  std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
  if (surface)
    SDL_ConvertPixels(*width, *height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
  return pixels;
}

}  // namespace window
