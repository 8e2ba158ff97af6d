#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <set>

#include "capture_support.h"
#include "webp_frames.h"
#include "tests/support/png_pixels.h"
#include "host/capture/recorder.h"
#include "flow/program.h"
#include "host/capture/usage_error.h"

namespace capture {
namespace {

constexpr unsigned W = pc::Picture::WIDTH, H = pc::Picture::HEIGHT;

struct Rgb8 {
  uint8_t r, g, b;
  bool operator==(const Rgb8&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb8& c) {
  return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

uint8_t expand(uint8_t six) { return uint8_t((six << 2) | (six >> 4)); }

// Frame k shows the background (DAC entry 0) in the colour (k, 0, 63 - k).
pc::Rgb6 backgroundOf(unsigned k) { return {uint8_t(k), 0, uint8_t(63 - k)}; }
Rgb8 shownBackgroundOf(unsigned k) {
  pc::Rgb6 c = backgroundOf(k);
  return {expand(c.r), expand(c.g), expand(c.b)};
}

int backgroundProgram(pc::Machine& m, unsigned frames) {
  capture_test::clearText(m, 25);
  capture_test::setDac(m, 0, backgroundOf(0));
  for (unsigned k = 1; k < frames; ++k) {
    capture_test::waitRetraceStart(m);
    capture_test::setDac(m, 0, backgroundOf(k));
  }
  capture_test::waitRetraceStart(m);
  return capture_test::exitWith(m, 0);  // in frame frames - 1; frame `frames` looks the same
}

// A PNG read back, and the colour of one of its dots.
struct DecodedPng : testing_support::PngPixels {
  Rgb8 at(unsigned x, unsigned y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

DecodedPng readPng(const std::filesystem::path& path) { return {testing_support::readPng(path)}; }

struct DecodedFrame {
  int endTimestamp;  // ms
  Rgb8 corner;       // the bottom-right pixel
};

struct DecodedWebp {
  unsigned width = 0, height = 0, frameCount = 0;
  std::vector<DecodedFrame> frames;
};

DecodedWebp readWebp(const std::filesystem::path& path) {
  DecodedWebp decoded;
  capture_test::AnimationInfo info;
  auto lastDot = [&](int timestamp, const uint8_t* rgba) {
    const uint8_t* p = rgba + (size_t(H - 1) * W + (W - 1)) * 4;
    decoded.frames.push_back({timestamp, {p[0], p[1], p[2]}});
  };
  if (capture_test::decodeAnimation(capture_test::readFile(path), lastDot, &info) ==
      capture_test::Decoded::NotAnAnimatedWebp) {
    ADD_FAILURE() << path << " is not an animated WebP";
    return decoded;
  }
  decoded.width = info.width;
  decoded.height = info.height;
  decoded.frameCount = info.frameCount;
  return decoded;
}

int endOfFrame(unsigned k) { return int(std::llround((k + 1) * 1000.0 / hw::FRAMES_PER_SECOND)); }

std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class RecorderPictures : public capture_test::ScratchTest {};

TEST_F(RecorderPictures, PngAtListedFrames) {
  Options options;
  options.pngDirectory = path("made/on/demand");
  options.pngFrames = parseFrameList("0,2-3,6");
  RunResult result = record(options, [](pc::Machine& m) { return backgroundProgram(m, 10); });
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(filesIn(*options.pngDirectory),
            (std::set<std::string>{"frame-000000.png", "frame-000002.png", "frame-000003.png", "frame-000006.png"}));
  for (unsigned k : {0, 2, 3, 6}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", k);
    DecodedPng png = readPng(*options.pngDirectory / name);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);
    EXPECT_EQ(png.at(W - 1, H - 1), shownBackgroundOf(k)) << name;
    EXPECT_EQ(png.at(W / 2, H - 1), shownBackgroundOf(k)) << name;
  }
}

TEST_F(RecorderPictures, PngDefaultsToTheLastFrame) {
  Options options;
  options.pngDirectory = path("pictures");
  RunResult result = record(options, [](pc::Machine& m) { return backgroundProgram(m, 5); });
  ASSERT_EQ(result.frames, 6u);
  EXPECT_EQ(filesIn(path("pictures")), std::set<std::string>{"frame-000005.png"});
  EXPECT_EQ(readPng(path("pictures/frame-000005.png")).at(0, H - 1), shownBackgroundOf(4))
      << "the screen the program left";
}

TEST_F(RecorderPictures, PngFramesNeverReachedAreReported) {
  Options options;
  options.pngDirectory = path("pictures");
  options.pngFrames = parseFrameList("1,500");
  RunResult result = record(options, [](pc::Machine& m) { return backgroundProgram(m, 3); });
  EXPECT_EQ(filesIn(path("pictures")), std::set<std::string>{"frame-000001.png"});
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("after frame 3"), std::string::npos) << result.warnings[0];
}

TEST_F(RecorderPictures, PngIntoAFileIsRefused) {
  capture_test::writeFile(path("file"), "x");
  Options options;
  options.pngDirectory = path("file");
  EXPECT_THROW(record(options, [](pc::Machine&) { return 0; }), UsageError);
}

TEST_F(RecorderPictures, WebpKeepsEveryFrameAtTheDisplaysRate) {
  Options options;
  options.recording = path("run.webp");
  RunResult result = record(options, [](pc::Machine& m) { return backgroundProgram(m, 40); });
  ASSERT_EQ(result.frames, 41u);  // frames 39 and 40 look the same
  DecodedWebp webp = readWebp(path("run.webp"));
  EXPECT_EQ(webp.width, W);
  EXPECT_EQ(webp.height, H);
  ASSERT_EQ(webp.frameCount, 40u);
  ASSERT_EQ(webp.frames.size(), 40u);
  for (unsigned k = 0; k < 39; ++k) {
    EXPECT_EQ(webp.frames[k].endTimestamp, endOfFrame(k)) << k;
    EXPECT_EQ(webp.frames[k].corner, shownBackgroundOf(k)) << k;
  }
  EXPECT_EQ(webp.frames[39].endTimestamp, endOfFrame(40)) << "a still frame lasts as long as it is shown";
}

// --from and --to: the frames of the range alone, timed from the first.
TEST_F(RecorderPictures, WebpOfARangeOfFrames) {
  struct Case {
    const char* what;
    unsigned from, to, programFrames;
  };
  const Case cases[] = {{"frames 5 to 9", 5, 9, 20}, {"frame 3 alone", 3, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options options;
    options.recording = path("part.webp");
    options.recordFrom = c.from;
    options.recordTo = c.to;
    record(options, [&c](pc::Machine& m) { return backgroundProgram(m, c.programFrames); });
    DecodedWebp webp = readWebp(path("part.webp"));
    ASSERT_EQ(webp.frames.size(), c.to - c.from + 1);
    for (unsigned i = 0; i < webp.frames.size(); ++i) {
      EXPECT_EQ(webp.frames[i].corner, shownBackgroundOf(c.from + i)) << "frame " << c.from + i;
      EXPECT_EQ(webp.frames[i].endTimestamp, endOfFrame(i)) << "frame " << c.from + i;
    }
  }
}

TEST_F(RecorderPictures, WebpOfALongStillScreenStaysSmallAndExact) {
  Options options;
  options.recording = path("still.webp");
  record(options, [](pc::Machine& m) {
    capture_test::clearText(m, 25);
    capture_test::hideCursor(m);  // it would blink
    capture_test::setDac(m, 0, backgroundOf(0));
    capture_test::waitForFrame(m, 599);
    capture_test::waitRetraceStart(m);  // frame 600, after some eight seconds, in another colour
    capture_test::setDac(m, 0, backgroundOf(1));
    capture_test::waitForFrame(m, 700);
    return capture_test::exitWith(m, 0);
  });
  EXPECT_LT(std::filesystem::file_size(path("still.webp")), 20'000u);
  DecodedWebp webp = readWebp(path("still.webp"));
  ASSERT_EQ(webp.frames.size(), 3u);  // frame 0 (its line 0 still black), frames 1..599, frames 600..701
  EXPECT_EQ(webp.frames[1].corner, shownBackgroundOf(0));
  EXPECT_EQ(webp.frames[1].endTimestamp, endOfFrame(599));
  EXPECT_EQ(webp.frames[2].corner, shownBackgroundOf(1));
  EXPECT_EQ(webp.frames[2].endTimestamp, endOfFrame(701));
}

TEST_F(RecorderPictures, WebpStartingAfterTheRunIsReportedAndNotWritten) {
  Options options;
  options.recording = path("late.webp");
  options.recordFrom = 100;
  RunResult result = record(options, [](pc::Machine& m) { return backgroundProgram(m, 3); });
  EXPECT_FALSE(std::filesystem::exists(path("late.webp")));
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("nothing was recorded"), std::string::npos);
}

// The whole program, recorded as a user records it: every frame of the range
// decodes from the WebP, at the time the frame began, to the picture the
// recorder writes of it as a PNG.
TEST_F(RecorderPictures, WebpDecodesToEveryFramesPictureAtItsTime) {
  struct Case {
    const char* script;
    uint64_t from, to;
  };
  const Case cases[] = {{"glide.keys", 105, 190}, {"scroll.keys", 250, 345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Options options;
    options.keys = loadKeyScript(std::string(QUORVIEW_SOURCE_DIR) + "/docs/demo/" + c.script);
    options.recording = path("run.webp");
    options.recordFrom = c.from;
    options.recordTo = c.to;
    options.pngDirectory = path("frames");
    options.pngFrames = parseFrameList(std::to_string(c.from) + "-" + std::to_string(c.to));
    options.standardOutput = [](char) {};
    record(options, [](pc::Machine& m) { return runProgram(m, {}); });

    struct Shown {
      int from, to;  // ms
      std::vector<uint8_t> rgba;
    };
    std::vector<Shown> shown;
    int previousEnd = 0;
    auto keep = [&](int end, const uint8_t* rgba) {
      shown.push_back({previousEnd, end, std::vector<uint8_t>(rgba, rgba + size_t(W) * H * 4)});
      previousEnd = end;
    };
    ASSERT_EQ(capture_test::decodeAnimation(capture_test::readFile(path("run.webp")), keep),
              capture_test::Decoded::Whole);
    EXPECT_LT(shown.size(), size_t(c.to - c.from + 1)) << "unchanged frames are not repeated";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().to, int(std::llround((c.to - c.from + 1) * 1000.0 / hw::FRAMES_PER_SECOND)));

    size_t at = 0;
    for (uint64_t k = c.from; k <= c.to; ++k) {
      int begins = int(std::llround(double(k - c.from) * 1000.0 / hw::FRAMES_PER_SECOND));
      while (at < shown.size() && shown[at].to <= begins) ++at;
      ASSERT_LT(at, shown.size()) << "frame " << k;
      EXPECT_LE(shown[at].from, begins) << "frame " << k;
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(k));
      DecodedPng png = readPng(path("frames") / name);
      ASSERT_EQ(png.rgb.size(), size_t(W) * H * 3);
      size_t differing = 0;
      for (size_t p = 0; p < size_t(W) * H; ++p) {
        const uint8_t* a = &shown[at].rgba[p * 4];
        const uint8_t* b = &png.rgb[p * 3];
        differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != 255;
      }
      EXPECT_EQ(differing, 0u) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace capture
