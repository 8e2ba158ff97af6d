#include "host/window/coverage_presenter.h"

namespace window {
namespace {

constexpr SDL_Color OPAQUE_WHITE{255, 255, 255, 255};

// A rectangle of `where` filled from the texture rectangle `from` (in 0..1
// texture coordinates); a zero-wide `from` samples one column (or row) of it
// across the whole strip.
void addStrip(std::vector<SDL_Vertex>& vertices, std::vector<int>& corners, SDL_FRect where, SDL_FRect from) {
  int first = int(vertices.size());
  float right = where.x + where.w, bottom = where.y + where.h;
  float fromRight = from.x + from.w, fromBottom = from.y + from.h;
  vertices.push_back({{where.x, where.y}, OPAQUE_WHITE, {from.x, from.y}});
  vertices.push_back({{right, where.y}, OPAQUE_WHITE, {fromRight, from.y}});
  vertices.push_back({{right, bottom}, OPAQUE_WHITE, {fromRight, fromBottom}});
  vertices.push_back({{where.x, bottom}, OPAQUE_WHITE, {from.x, fromBottom}});
  for (int corner : {0, 1, 2, 0, 2, 3}) corners.push_back(first + corner);
}

}  // namespace

CoveragePresenter::~CoveragePresenter() { dropTextures(); }

void CoveragePresenter::dropTextures() {
  EnlargingPresenter::dropTextures();
  if (across_) SDL_DestroyTexture(across_);
  across_ = nullptr;
}

void CoveragePresenter::draw(const PictureLayout& layout) {
  bool enlarging = layout.target.width >= int(pc::Picture::WIDTH) && layout.target.height >= int(pc::Picture::HEIGHT);
  if (enlarging && drawByCoverage(layout.target)) return;
  EnlargingPresenter::draw(layout);
}

bool CoveragePresenter::drawByCoverage(const Rect& target) {
  const int width = int(pc::Picture::WIDTH), height = int(pc::Picture::HEIGHT);
  if (!across_ || coverageFor_.width != target.width) {
    if (across_) SDL_DestroyTexture(across_);
    across_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, target.width, height);
    if (!across_) return false;
    SDL_SetTextureScaleMode(across_, SDL_ScaleModeLinear);
    coverageFor_ = {};
  }
  if (coverageFor_ != target) {
    acrossStrips_.clear();
    acrossCorners_.clear();
    downStrips_.clear();
    downCorners_.clear();
    std::vector<float> columns = coverageSamples(width, target.width), rows = coverageSamples(height, target.height);
    for (int x = 0; x < target.width; ++x)
      addStrip(acrossStrips_, acrossCorners_, {float(x), 0, 1, float(height)}, {columns[x] / width, 0, 0, 1});
    for (int y = 0; y < target.height; ++y)
      addStrip(downStrips_, downCorners_, {float(target.x), float(target.y + y), float(target.width), 1},
               {0, rows[y] / height, 1, 0});
    coverageFor_ = target;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
  SDL_SetRenderTarget(renderer_, across_);
  int drawn = SDL_RenderGeometry(renderer_, picture_, acrossStrips_.data(), int(acrossStrips_.size()),
                                 acrossCorners_.data(), int(acrossCorners_.size()));
  SDL_SetRenderTarget(renderer_, nullptr);
  return drawn == 0 && SDL_RenderGeometry(renderer_, across_, downStrips_.data(), int(downStrips_.size()),
                                          downCorners_.data(), int(downCorners_.size())) == 0;
}

}  // namespace window
