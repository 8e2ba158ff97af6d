// Under X, SDL wakes an event loop that waits by sending the window an event
// over a second connection to the server. A window closed at that moment
// (the viewer ending on a key press) makes the server answer the sending
// with BadWindow, and Xlib's default answer to any error is to end the
// process, with status 1, long after the window went.
#pragma once

namespace window {

// From now on an X error about a window or drawable that no longer exists
// passes unremarked; every other error goes to the handler that was in place.
void tolerateClosedWindows();

// The host's window was destroyed under it: every X error from now on is
// one of its requests finding the window gone, as the host ends.
void windowGone();

}  // namespace window
