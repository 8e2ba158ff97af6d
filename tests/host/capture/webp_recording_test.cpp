// The WebP writer on its own: a frame shown longer than a WebP frame can last
// (about four and a half hours) is carried on by frames of one pixel, and the
// animation still ends exactly where the recording does.
#include "host/capture/webp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "capture_support.h"
#include "webp_frames.h"

namespace capture {
namespace {

constexpr unsigned W = pc::Picture::WIDTH, H = pc::Picture::HEIGHT;

pc::Picture filled(uint32_t colour, uint64_t changes) {
  pc::Picture picture;
  for (unsigned y = 0; y < H; ++y) std::fill_n(picture.line(y), W, colour);
  std::fill(picture.lineChanges.begin(), picture.lineChanges.end(), changes);
  return picture;
}

class WebpRecordingTest : public capture_test::ScratchTest {};

TEST_F(WebpRecordingTest, AFrameLongerThanAWebpFrameCanLastIsCarriedOn) {
  constexpr double FRAMES_PER_SECOND = 1.0 / 20'000;  // each frame 20,000 s: beyond 16,777.215 s
  {
    files::OutputFile output(path("slow.webp"));
    WebpRecording recording(output, FRAMES_PER_SECOND);
    recording.add(filled(0x102030, 1));
    recording.add(filled(0x102030, 2));  // its lines redrawn, the same: the first frame lasts on
    recording.add(filled(0x405060, 3));
    recording.finish();
    output.commit();
  }
  struct Shown {
    int end;
    uint32_t centre;
  };
  std::vector<Shown> shown;
  auto centreDot = [&](int end, const uint8_t* rgba) {
    const uint8_t* p = rgba + (size_t(H / 2) * W + W / 2) * 4;
    shown.push_back({end, uint32_t(p[0] << 16 | p[1] << 8 | p[2])});
  };
  ASSERT_EQ(capture_test::decodeAnimation(capture_test::readFile(path("slow.webp")), centreDot),
            capture_test::Decoded::Whole);
  ASSERT_GE(shown.size(), 4u) << "40,000 s and 20,000 s need more than two frames";
  for (const Shown& s : shown) {
    EXPECT_EQ(s.centre, s.end <= 40'000'000 ? 0x102030u : 0x405060u) << s.end;
  }
  EXPECT_EQ(shown[shown.size() - 1].end, 60'000'000);
  bool endsAtTheChange = false;
  for (const Shown& s : shown) endsAtTheChange = endsAtTheChange || s.end == 40'000'000;
  EXPECT_TRUE(endsAtTheChange) << "the second picture begins at 40,000 s";
}

}  // namespace
}  // namespace capture
