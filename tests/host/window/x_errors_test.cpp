// An X error about a window already gone (SDL's wake-up sent to a window that
// closed meanwhile) must not end the viewer; any other error still reaches
// the handler that was in place before.
#include "host/window/x_errors.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <vector>

namespace {

std::vector<unsigned char> passedOn;

int recordError(Display*, XErrorEvent* error) {
  passedOn.push_back(error->error_code);
  return 0;
}

TEST(XErrors, AClosedWindowPassesAndEverythingElseGoesOn) {
  XErrorHandler original = XSetErrorHandler(recordError);
  window::tolerateClosedWindows();
  window::tolerateClosedWindows();  // once more, as a second window would: no loop
  XErrorHandler installed = XSetErrorHandler(original);
  ASSERT_NE(installed, recordError);

  XErrorEvent closedWindow{}, goneDrawable{}, outOfMemory{};
  closedWindow.error_code = BadWindow;
  goneDrawable.error_code = BadDrawable;  // drawing into a window destroyed under the host
  outOfMemory.error_code = BadAlloc;
  passedOn.clear();
  EXPECT_EQ(installed(nullptr, &closedWindow), 0);
  EXPECT_EQ(installed(nullptr, &goneDrawable), 0);
  EXPECT_TRUE(passedOn.empty());
  installed(nullptr, &outOfMemory);
  EXPECT_EQ(passedOn, std::vector<unsigned char>{BadAlloc});
}

}  // namespace
