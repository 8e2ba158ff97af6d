#include "host/window/x_errors.h"

#include <X11/Xlib.h>

namespace window {
namespace {

XErrorHandler before = nullptr;
bool gone = false;

int onXError(Display* display, XErrorEvent* error) {
  if (gone || error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return before ? before(display, error) : 0;
}

}  // namespace

void windowGone() { gone = true; }

void tolerateClosedWindows() {
  XErrorHandler previous = XSetErrorHandler(onXError);
  if (previous != onXError) before = previous;
}

}  // namespace window
