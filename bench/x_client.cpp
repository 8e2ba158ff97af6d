#include "bench/x_client.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace {

Display* display(void* handle) { return static_cast<Display*>(handle); }

}  // namespace

// The strip: 12 of the description row's 16 lines (338..349 of 400), a
// sixth of the width from five twelfths across, where every entry's
// description has text.
XClient::XClient(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  window_ = uint64_t(info.info.x11.window);
  x_ = width * 5 / 12;
  y_ = height * 338 / 400;
  width_ = width / 6;
  height_ = std::max(1, height * 12 / 400);
  display_ = XOpenDisplay(nullptr);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display(display_));
}

std::vector<uint32_t> XClient::strip() {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display(display_), Window(window_), x_, y_, unsigned(width_), unsigned(height_),
                            AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return pixels;
}

void XClient::key(Arrow arrow, bool press) {
  KeyCode code = XKeysymToKeycode(display(display_), arrow == Arrow::Up ? XK_Up : XK_Down);
  XTestFakeKeyEvent(display(display_), code, press ? True : False, CurrentTime);
  XFlush(display(display_));
}
