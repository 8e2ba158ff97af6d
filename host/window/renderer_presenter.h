// What the two ways of drawing by an SDL renderer share: the renderer, the
// 720x400 picture as a streaming texture that gets only the changed rows,
// and each present drawn afresh on black.
#pragma once

#include "host/window/layout.h"
#include "host/window/presenter.h"

namespace window {

class RendererPresenter : public Presenter {
 public:
  // Takes `renderer` over; not ready() when the picture's texture cannot be
  // made.
  explicit RendererPresenter(SDL_Renderer* renderer);
  ~RendererPresenter() override;
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;
  bool ready() const { return picture_ != nullptr; }
  // For drawing done in software, whose presents do not wait for a display.
  void presentsNeverWait();
  // For OpenGL drawn in software: each present is drawn with the window
  // held (x_window.h), and not at all once it is gone.
  void drawsWithTheWindowHeld() { holdsWindow_ = true; }

  void take(const pc::Picture& picture, const std::vector<bool>& changed) override;
  void present(bool whole) override;
  std::vector<uint32_t> shownPixels(int* width, int* height) const override;
  bool canWaitForDisplay() const override;
  void waitForDisplay(bool wait) override;
  void deviceReset() override;

 protected:
  // Draws the picture at `layout` on the cleared output.
  virtual void draw(const PictureLayout& layout) = 0;
  // The textures made from the picture are lost.
  virtual void dropTextures() {}

  SDL_Renderer* const renderer_;
  SDL_Texture* picture_ = nullptr;
  int maxTextureWidth_ = 0, maxTextureHeight_ = 0;
  bool vsync_ = false;  // the renderer was made with presents that wait for the display

 private:
  void createPictureTexture();
  const pc::Picture* shown_ = nullptr;
  bool holdsWindow_ = false;
};

}  // namespace window
