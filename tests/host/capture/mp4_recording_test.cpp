// The MP4 recording read back with FFmpeg's own decoder: H.264 at 1440x800
// shown at 4:3, each frame at its own time on the display's clock, and each
// decoded frame within a small difference of the recorder's own picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "capture_support.h"
#include "flow/program.h"
#include "host/capture/recorder.h"
#include "machine/hardware.h"
#include "mp4_frames.h"
#include "tests/support/png_pixels.h"

namespace capture {
namespace {

constexpr unsigned W = pc::Picture::WIDTH, H = pc::Picture::HEIGHT;

// The mean of the absolute differences of two pictures' components, of 255.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
  return double(sum) / double(a.size());
}

// Frame k's time on the display's clock, k x 900 x 449 dots of 28.322 MHz,
// against the video's time of a frame, pts x time base: equal as fractions.
bool atTheDisplaysTime(int64_t pts, AVRational timeBase, uint64_t k) {
  return __int128(pts) * timeBase.num * int64_t(hw::DOT_CLOCK_HZ) ==
         __int128(k) * hw::DOTS_PER_FRAME * timeBase.den;
}

class Mp4Video : public capture_test::ScratchTest {};

TEST_F(Mp4Video, TheGlideDemoPlaysAtTheDisplaysTimeCloseToTheRecordersPictures) {
  constexpr uint64_t FROM = 100, TO = 300;
  Options options;
  options.keys = loadKeyScript(std::string(QUORVIEW_SOURCE_DIR) + "/docs/demo/glide.keys");
  options.recording = path("glide.mp4");
  options.recordFrom = FROM;
  options.recordTo = TO;
  options.pngDirectory = path("pictures");
  options.pngFrames = parseFrameList(std::to_string(FROM) + "-" + std::to_string(TO));
  options.standardOutput = [](char) {};
  record(options, [](pc::Machine& machine) { return runProgram(machine, {}); });

  std::vector<capture_test::VideoFrame> frames;
  capture_test::VideoInfo info;
  ASSERT_EQ(capture_test::decodeVideo(path("glide.mp4").string(),
                                      [&](const capture_test::VideoFrame& f) { frames.push_back(f); }, &info),
            "");
  EXPECT_EQ(info.codec, "h264");
  EXPECT_EQ(info.width, 1440);
  EXPECT_EQ(info.height, 800);
  EXPECT_EQ(info.sampleAspect.num * 27, info.sampleAspect.den * 20) << "shown at 4:3";
  EXPECT_EQ(info.colorspace, AVCOL_SPC_BT709);
  EXPECT_EQ(info.range, AVCOL_RANGE_MPEG);
  EXPECT_TRUE(atTheDisplaysTime(info.duration, info.timeBase, TO - FROM + 1)) << info.duration;
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().pts, 0);

  // Each recorded frame as the video shows it: the last decoded frame that
  // began at or before it.
  auto begins = [&](size_t i) { return __int128(frames[i].pts) * info.timeBase.num * int64_t(hw::DOT_CLOCK_HZ); };
  auto timeOf = [&](uint64_t k) { return __int128(k) * hw::DOTS_PER_FRAME * info.timeBase.den; };
  double worst = 0, sum = 0;
  size_t shown = 0;
  for (uint64_t k = FROM; k <= TO; ++k) {
    while (shown + 1 < frames.size() && begins(shown + 1) <= timeOf(k - FROM)) ++shown;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(k));
    double difference = meanDifference(frames[shown].rgb, testing_support::readPng(path("pictures") / name).rgb);
    worst = std::max(worst, difference);
    sum += difference;
  }
  double mean = sum / double(TO - FROM + 1);
  RecordProperty("mean_difference", std::to_string(mean));
  RecordProperty("worst_frame_difference", std::to_string(worst));
  std::printf("decoded against the pictures: mean difference %.3f of 255, worst frame %.3f\n", mean, worst);
  EXPECT_LT(mean, 1.0);
  EXPECT_LT(worst, 2.0);
}

}  // namespace
}  // namespace capture
