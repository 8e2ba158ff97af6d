// Another client may destroy the window at any moment, between the host's
// look at its events and its next present. Here that moment is made certain:
// on an X server of the test's own, the window is destroyed (and the server
// has done it) after a picture is shown and before the next is presented.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/window/window_host.h"
#include "test_home.h"
#include "x_server.h"

namespace {

// Mesa's OpenGL drawn in software asks the X server for the window's size at
// the first draw of each frame. Asked of a window that is gone, Xlib's call
// fails and leaves the size unset, and Mesa draws at whatever size its
// memory held: a crash, or not, by chance. This program provides Xlib's
// call in front of Xlib's own, so the test sees every size refused.
int sizesRefused = 0;

}  // namespace

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned* width,
                               unsigned* height, unsigned* border, unsigned* depth) {
  using Call = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const Call xlibs = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "XGetGeometry"));
  Status status = xlibs(display, drawable, root, x, y, width, height, border, depth);
  if (!status) ++sizesRefused;
  return status;
}

namespace window {
namespace {

pc::Picture filled(uint32_t colour, uint64_t changes) {
  pc::Picture picture;
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y) {
    std::fill_n(picture.line(y), pc::Picture::WIDTH, colour);
    picture.lineChanges[y] = changes;
  }
  return picture;
}

// Whichever way it draws, the host draws nothing that needs the window once
// it is gone, and ends the run as a close does.
TEST(DestroyedWindow, APresentIntoAWindowAnotherClientDestroyedEndsTheRunAsAClose) {
  testing_support::testHome();
  testing_support::XServer server(1920, 1200);
  const char* display = std::getenv("DISPLAY");
  std::optional<std::string> desktop = display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", server.name().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  for (std::optional<std::string> renderer : {std::optional<std::string>(), {"software"}, {"opengl"}}) {
    SCOPED_TRACE(renderer.value_or("the host's own scaling"));
    if (renderer)
      setenv("SDL_RENDER_DRIVER", renderer->c_str(), 1);
    else
      unsetenv("SDL_RENDER_DRIVER");
    std::string error;
    auto host = WindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    pc::Picture grey = filled(0x808080, 1), white = filled(0xFFFFFF, 2);
    pc::FrameRecord record;
    record.picture = &grey;
    host->showFrame(record);
    std::optional<::Window> window = server.findWindow("QuorView");
    ASSERT_TRUE(window);
    server.destroy(*window);
    sizesRefused = 0;
    record.number = 1;
    record.picture = &white;
    EXPECT_THROW(host->showFrame(record), pc::HostStop);
    EXPECT_EQ(sizesRefused, 0) << "drawn at the size of a window that is gone";
  }
  unsetenv("SDL_RENDER_DRIVER");
  if (desktop)
    setenv("DISPLAY", desktop->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace window
