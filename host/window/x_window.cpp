#include "host/window/x_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace window {
namespace {

bool onX11(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// UTF-8 to Latin-1: dashes as '-', anything else beyond Latin-1 as '?'.
std::string latin1(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = uint8_t(text[i]);
    int length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + size_t(k) < text.size(); ++k) code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
    i += size_t(length);
    if (code == U'\u2013' || code == U'\u2014') out += '-';
    else out += code <= 0xFF ? char(code) : '?';
  }
  return out;
}

}  // namespace

void watchWindowEvents() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void setWindowTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SDL_SysWMinfo info;
  if (!onX11(window, &info)) return;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    XChangeProperty(display, xwindow, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  std::string legacy = latin1(title);
  for (Atom name : {XA_WM_NAME, XA_WM_ICON_NAME})
    XChangeProperty(display, xwindow, name, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(legacy.data()), int(legacy.size()));
  XFlush(display);
}

bool windowManaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!onX11(window, &info)) return true;
  Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &after, &data) == Success &&
               data && count == 1;
  if (data) XFree(data);
  return found;
}

bool destroysWindow(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  SDL_SysWMinfo info;
  return x.type == DestroyNotify && onX11(window, &info) && x.xdestroywindow.window == info.info.x11.window;
}

WindowHold::WindowHold(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!onX11(window, &info)) return;
  display_ = info.info.x11.display;
  XGrabServer(display_);
  XWindowAttributes attributes;
  exists_ = XGetWindowAttributes(display_, info.info.x11.window, &attributes) != 0;
}

WindowHold::~WindowHold() {
  if (!display_) return;
  XUngrabServer(display_);
  XFlush(display_);
}

std::optional<Uint32> keyEventServerTime(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return {};
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return {};
  return Uint32(x.xkey.time);
}

// Both clocks count milliseconds round 32 bits; their difference survives
// the wrap.
Uint32 ServerClock::happened(Uint32 server, Uint32 read) {
  int32_t offset = int32_t(read - server);
  if (!offset_ || offset < *offset_) offset_ = offset;
  return server + Uint32(*offset_);
}

}  // namespace window
