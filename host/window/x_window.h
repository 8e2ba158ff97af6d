// What the window host does with its window's X11 side when SDL runs on X:
// its title as a desktop shows it, whether a window manager is there, and
// noticing that another client destroyed it. Elsewhere (Wayland, SDL's headless drivers) only SDL's part.
#pragma once

#include <SDL.h>

#include <string>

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

}  // namespace window
