// What the window host does with its window's X11 side when SDL runs on X:
// its title as a desktop shows it, whether a window manager is there,
// noticing that another client destroyed it, and keeping it from being
// destroyed while OpenGL drawn in software draws into it. Elsewhere
// (Wayland, SDL's headless drivers) only SDL's part.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace window {

// Asks SDL for the X events it would otherwise keep to itself.
void watchWindowEvents();

// Sets the title in UTF-8 (_NET_WM_NAME, what desktops show) and, for the
// oldest window managers, in Latin-1 (WM_NAME), a dash for a dash.
void setWindowTitle(SDL_Window* window, const std::string& title);

// Whether a window manager runs on the window's X display, to make a
// window fullscreen when asked; true where SDL does not run on X.
bool windowManaged(SDL_Window* window);

// Whether `event` says that `window` was destroyed under the host.
bool destroysWindow(const SDL_Event& event, SDL_Window* window);

// While one lives, the window's X server serves no other client, so a
// window found to exist stays until it ends. Mesa's OpenGL drawn in
// software reads the size of a window that is gone from memory it never
// set, and crashes drawing at that size: it draws into the window only
// while held.
class WindowHold {
 public:
  explicit WindowHold(SDL_Window* window);
  ~WindowHold();
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;
  // Whether the window is there (always, where SDL does not run on X).
  bool windowExists() const { return exists_; }

 private:
  _XDisplay* display_ = nullptr;
  bool exists_ = true;
};

// The X server's time of a key press or release `event` passes on (in its
// milliseconds), which SDL's own key event follows; nullopt for any other.
std::optional<Uint32> keyEventServerTime(const SDL_Event& event);

// The X server's times of key events on SDL's clock. The server stamps an
// event when the key went down or up, in milliseconds of its own clock; SDL
// stamps it when it read it, later by as long as the host took to look (a
// frame, when the host waits for the frame's boundary). The least
// difference between the two yet seen stands for the two clocks' offset.
class ServerClock {
 public:
  // A key event the server stamped `server`, SDL `read`: when it happened,
  // on SDL's clock.
  Uint32 happened(Uint32 server, Uint32 read);

 private:
  std::optional<int32_t> offset_;
};

}  // namespace window
