// A real-time host on a simulated clock, for the pump's tests: its waits move
// the clock on, its person's keys come at planned wall-clock times (a
// restless wait ends at the first of them), and it shows every frame it is
// given at once, noting what it saw. Running the program costs no time here,
// so each present comes at the time the pump gives it.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "host/pump/pump.h"

namespace pump_test {

struct PlannedKey {
  pump::Time at;
  pc::Key key;
  bool press;
};

class SimulatedHost : public pump::Host {
 public:
  SimulatedHost(std::vector<PlannedKey> keys, pump::Time start) : keys_(std::move(keys)), clock_(start) {}

  struct Present {
    pump::Time at;
    bool changed;  // the frame taken last wrote the DAC while shown (the gliding band)
  };

  void frameEnded(const pc::FrameRecord& record) override {
    if (!record.writes.empty()) recolouredFrames.push_back(record.number);
  }
  void take(const pc::FrameRecord& record) override {
    changed_ = !record.writes.empty();
    taken_ = record.number;
    ++taken;
  }
  void present() override { presents.push_back({clock_, changed_}); }
  void wait(pump::Time until, bool restless) override {
    if (restless) ++rests;
    while (next_ < keys_.size() && keys_[next_].at <= until) {
      const PlannedKey& key = keys_[next_++];
      clock_ = std::max(clock_, key.at);
      key.press ? pump->press(key.key, key.at) : pump->release(key.key, key.at);
      if (restless) return;
    }
    clock_ = std::max(clock_, until);
  }
  pump::Time now() const override { return clock_; }
  std::optional<uint64_t> shownInFull() const override { return taken_; }

  pump::Pump* pump = nullptr;
  std::vector<Present> presents;
  std::vector<uint64_t> recolouredFrames;  // frames with DAC writes: the gliding band
  int taken = 0, rests = 0;

 private:
  std::vector<PlannedKey> keys_;
  size_t next_ = 0;
  pump::Time clock_;
  bool changed_ = false;
  std::optional<uint64_t> taken_;
};

// Runs `program` on `host` in real time, resting where it can, from the
// host's start in exact time until `frames` frames have ended; says why the
// pump stopped.
inline std::optional<pump::Stop> runInRealTime(SimulatedHost& host, uint64_t frames, const pump::Program& program,
                                               pump::Pictures pictures = pump::Pictures::None) {
  pump::Pump::Options options;
  options.pace = pump::Pace::RealTime;
  options.pictures = pictures;
  options.rests = true;
  options.frameLimit = frames;
  pc::Machine machine;  // outlives the pump, which lets go of it as it ends
  machine.setStandardOutput([](char) {});
  pump::Pump pump(host, options);
  host.pump = &pump;
  pump.attach(&machine);
  pump.keepExactTime();
  pump.run(program);
  host.pump = nullptr;
  return pump.stopped();
}

}  // namespace pump_test
