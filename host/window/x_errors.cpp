#include "host/window/x_errors.h"

#include <X11/Xlib.h>

namespace window {
namespace {

XErrorHandler before = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return before ? before(display, error) : 0;
}

}  // namespace

void tolerateClosedWindows() {
  XErrorHandler previous = XSetErrorHandler(onXError);
  if (previous != onXError) before = previous;
}

}  // namespace window
