// The X server's key times on SDL's clock.
#include <gtest/gtest.h>

#include "host/window/x_window.h"

namespace window {
namespace {

// The least lag yet seen between the server's stamp and SDL's reading is the
// clocks' offset: a key read a frame late still comes at its own time, and
// one read sooner than any before teaches a better offset.
TEST(ServerClock, PutsEachKeyAtTheServersTimeOfItOnSdlsClock) {
  ServerClock clock;
  EXPECT_EQ(clock.happened(1000, 5000), 5000u) << "the first is taken as read at once";
  EXPECT_EQ(clock.happened(1100, 5114), 5100u) << "read 14 ms late";
  EXPECT_EQ(clock.happened(1200, 5201), 5200u);
  EXPECT_EQ(clock.happened(1300, 5296), 5296u) << "read sooner than any before";
  EXPECT_EQ(clock.happened(1400, 5410), 5396u);
}

TEST(ServerClock, KeepsTimeAcrossTheWrapOfEitherClock) {
  ServerClock clock;
  EXPECT_EQ(clock.happened(0xFFFFFFF0u, 0x00000010u), 0x00000010u);
  EXPECT_EQ(clock.happened(0x00000008u, 0x00000040u), 0x00000028u);
}

}  // namespace
}  // namespace window
