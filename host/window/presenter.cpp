#include "host/window/presenter.h"

#include <string_view>

#include "host/window/coverage_presenter.h"
#include "host/window/enlarging_presenter.h"
#include "host/window/surface_presenter.h"

namespace window {
namespace {

// OpenGL drawn by the processor (Mesa's llvmpipe and softpipe, as where
// there is no graphics card).
bool openGlInSoftware(const SDL_RendererInfo& info) {
  if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* renderer = getString ? getString(GL_RENDERER_NAME) : nullptr;
  if (!renderer) return false;
  std::string_view drawnBy = reinterpret_cast<const char*>(renderer);
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (drawnBy.find(software) != std::string_view::npos) return true;
  return false;
}

// SDL's own software renderer, or OpenGL drawn by the processor.
bool drawsInSoftware(const SDL_RendererInfo& info) {
  return std::string_view(info.name) == "software" || openGlInSoftware(info);
}

// Presents drawn in software (or on a display with no refresh, as Xvfb's)
// do not wait for the display.
template <class Drawing>
std::unique_ptr<Presenter> made(SDL_Renderer* renderer, const SDL_RendererInfo& info, std::string* error) {
  auto presenter = std::make_unique<Drawing>(renderer);
  if (drawsInSoftware(info)) presenter->presentsNeverWait();
  if (openGlInSoftware(info)) presenter->drawsWithTheWindowHeld();
  if (presenter->ready()) return presenter;
  *error = SDL_GetError();
  return nullptr;
}

}  // namespace

std::unique_ptr<Presenter> makePresenter(SDL_Window* window, bool vsync, std::string* error) {
  // The window's own pixels (the host's scaling, SDL's software renderer)
  // go to the display as they are. SDL would otherwise show them through an
  // OpenGL texture of its own; drawn by Mesa in software, that crashes the
  // first present after another client destroyed the window, as Mesa reads
  // the size of a window that is gone from memory it never set.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 waits = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE | waits);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, waits);
  if (!renderer) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // SDL takes an empty name as none asked for; so does the host.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  bool named = asked && *asked;
  bool software = drawsInSoftware(info);
  if (!named && software) {
    SDL_DestroyRenderer(renderer);
    if (SurfacePresenter::available(window)) return std::make_unique<SurfacePresenter>(window);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
      *error = SDL_GetError();
      return nullptr;
    }
    SDL_GetRendererInfo(renderer, &info);
  }
  // SDL's software renderer draws geometry unfiltered.
  bool filters = (info.flags & SDL_RENDERER_TARGETTEXTURE) && std::string_view(info.name) != "software";
  if (filters) return made<CoveragePresenter>(renderer, info, error);
  return made<EnlargingPresenter>(renderer, info, error);
}

}  // namespace window
