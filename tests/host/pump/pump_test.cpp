// The frame pump on a simulated clock: the real program on a real machine,
// a host whose waits move the clock on and whose person's keys come at set
// wall-clock times, so every timeline is the same each run.
#include "host/pump/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "flow/program.h"
#include "machine/hardware.h"

namespace pump {
namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

const Time ORIGIN{std::chrono::hours(1000)};

// Where frame `frame` begins by the wall clock, a `fraction` of a frame on,
// for a run whose exact schedule began at ORIGIN with frame 0.
Time during(uint64_t frame, double fraction = 0) {
  duration<double> since((double(frame) + fraction) / hw::FRAMES_PER_SECOND);
  return ORIGIN + std::chrono::duration_cast<pacing::Clock::duration>(since);
}

struct PersonKey {
  Time when;
  pc::Key key;
  bool press;
};

// A real-time host on a simulated clock that shows every frame it is given
// at once.
class SimulatedHost final : public Host {
 public:
  explicit SimulatedHost(std::vector<PersonKey> keys) : keys_(std::move(keys)) {}

  void frameEnded(const pc::FrameRecord& record) override {
    if (!record.writes.empty()) recolouredFrames.push_back(record.number);
  }
  void take(const pc::FrameRecord& record) override {
    shown_ = record.number;
    ++taken;
  }
  void wait(Time until, bool restless) override {
    if (restless) ++rests;
    for (; next_ < keys_.size() && keys_[next_].when <= until; ++next_) {
      const PersonKey& key = keys_[next_];
      now_ = std::max(now_, key.when);
      key.press ? pump->press(key.key, key.when) : pump->release(key.key, key.when);
      if (restless) {
        ++next_;
        return;
      }
    }
    now_ = std::max(now_, until);
  }
  Time now() const override { return now_; }
  std::optional<uint64_t> shownInFull() const override { return shown_; }

  Pump* pump = nullptr;
  std::vector<uint64_t> recolouredFrames;  // frames with DAC writes: the gliding band
  int taken = 0, rests = 0;

 private:
  std::vector<PersonKey> keys_;
  size_t next_ = 0;
  Time now_ = ORIGIN;
  std::optional<uint64_t> shown_;
};

struct RealTimeRun {
  std::vector<uint64_t> recolouredFrames;
  int taken = 0, rests = 0;
};

// The program in real time from ORIGIN until frame `last` has ended.
RealTimeRun runUntil(uint64_t last, std::vector<PersonKey> keys) {
  SimulatedHost host(std::move(keys));
  pc::Machine machine;  // outlives the pump, which lets go of it as it ends
  machine.setStandardOutput([](char) {});
  Pump::Options options;
  options.pace = Pace::RealTime;
  options.rests = true;
  options.frameLimit = last + 1;
  Pump pump(host, options);
  host.pump = &pump;
  pump.attach(&machine);
  pump.keepExactTime();
  pump.run([](pc::Machine& m) { return runProgram(m, {}); });
  return {host.recolouredFrames, host.taken, host.rests};
}

// The first frame the band recolours lines in at or after `frame`.
std::optional<uint64_t> glideFrom(const RealTimeRun& run, uint64_t frame) {
  auto at = std::lower_bound(run.recolouredFrames.begin(), run.recolouredFrames.end(), frame);
  if (at == run.recolouredFrames.end()) return std::nullopt;
  return *at;
}

// A menu waiting for a key changes nothing: the host sleeps a second at a
// time, and is given a frame to show only as it wakes.
TEST(Pump, AWaitingMenuLetsTheHostRestASecondAtATime) {
  constexpr uint64_t MENU_READY = 150, LAST = MENU_READY + 10 * 70;
  RealTimeRun run = runUntil(LAST, {});
  EXPECT_GE(run.rests, 9);
  EXPECT_LE(run.rests, 12);
  EXPECT_LT(run.taken, int(MENU_READY) + 2 * run.rests);
}

// A person's key wakes the resting host; the frames the wall clock passed
// meanwhile are run at once, and the key reaches the frame it came in, the
// band gliding from the next: whether its release comes in the same frame
// or a few frames on, while the program still waits.
TEST(Pump, AKeyThatComesDuringARestReachesTheFrameItCameIn) {
  for (double releasedAfter : {0.5, 3.5}) {
    SCOPED_TRACE(releasedAfter);
    RealTimeRun run = runUntil(600, {{during(500, 0.2), pc::Key::Down, true},
                             {during(500, 0.2 + releasedAfter), pc::Key::Down, false}});
    EXPECT_EQ(glideFrom(run, 150), std::optional<uint64_t>(501));
  }
}

}  // namespace
}  // namespace pump
