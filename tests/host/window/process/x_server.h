// An X server of the test's own (Xvfb on the first free display) and what a
// test needs of it: finding a window by its title, reading what it shows, its
// properties and the clipboard, asking it to close as a desktop's close
// button does, and destroying it as another client can.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child.h"

namespace window::testing_support {

struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& name() const { return name_; }  // ":N", for DISPLAY
  // Starting a client of this display: DISPLAY names it.
  ChildOptions clientOptions() const;
  // Runs xdotool with `arguments` on this display: nothing when it ends with
  // status 0 within `limit`, else what went wrong.
  std::string xdotool(const std::vector<std::string>& arguments, Clock::duration limit) const;
  // What the CLIPBOARD selection holds, as UTF-8, read by xclip as a program
  // pasting it would; nothing while no client owns it.
  std::optional<std::string> clipboard(Clock::duration limit) const;

  // The top-level window whose title starts with `title`, once mapped.
  std::optional<::Window> findWindow(const std::string& title);
  std::optional<Capture> capture(::Window window);
  void requestClose(::Window window);
  // Destroys the window from this connection, as another client can; the
  // server has done it when this returns.
  void destroy(::Window window);
  // The bytes of a property of the window (8-bit formats), or nothing.
  std::optional<std::string> property(::Window window, const char* name);

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
  Display* display_ = nullptr;
};

}  // namespace window::testing_support
