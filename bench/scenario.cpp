#include "bench/scenario.h"

#include <stdexcept>

#include "flow/program.h"

namespace bench {

namespace {

class ScenarioKeys : public pc::FrameListener {
 public:
  ScenarioKeys(const capture::KeyScript& script, pc::Machine& machine,
               const std::function<void(uint64_t)>& atFrame)
      : script_(script), machine_(machine), atFrame_(atFrame) {}

  void deliver(uint64_t frame) {
    for (; next_ < script_.events.size() && script_.events[next_].frame <= frame; ++next_) {
      const capture::KeyEvent& event = script_.events[next_];
      event.press ? machine_.pressKey(event.key) : machine_.releaseKey(event.key);
    }
  }

  void frameFinished(const pc::FrameRecord& record) override {
    frames_ = record.number + 1;
    if (atFrame_) atFrame_(frames_);
    deliver(frames_);
  }

  uint64_t frames() const { return frames_; }

 private:
  const capture::KeyScript& script_;
  pc::Machine& machine_;
  const std::function<void(uint64_t)>& atFrame_;
  size_t next_ = 0;
  uint64_t frames_ = 0;
};

std::string repeated(std::string_view lines, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += lines;
  return all;
}

}  // namespace

std::string glidingKeys() {
  std::string downAndUp = repeated("tap Down\nwait 19\n", 5) + repeated("tap Up\nwait 19\n", 5);
  return "wait 100\n" + repeated(downAndUp, 2) + "wait 21\ntap Esc\nwait 80\n";
}

std::string scrollingKeys() {
  std::string downAndUp = "press Down\nwait 30\nrelease Down\npress Up\nwait 30\nrelease Up\n";
  return "wait 100\ntap Enter\nwait 40\n" + repeated(downAndUp, 5) + "wait 80\ntap Esc\nwait 60\ntap Esc\nwait 80\n";
}

capture::KeyScript scenarioScript(std::string_view keys) { return capture::parseKeyScript(keys, "scenario"); }

uint64_t runScenario(pc::Machine& machine, const capture::KeyScript& script,
                     const std::function<void(uint64_t)>& atFrame) {
  ScenarioKeys keys(script, machine, atFrame);
  machine.boot("QUORVIEW");
  machine.setStandardOutput([](char) {});
  machine.setFrameListener(&keys);
  keys.deliver(0);
  int status = runProgram(machine, {});
  machine.setFrameListener(nullptr);
  if (status != 0) throw std::runtime_error("the scenario did not end normally");
  return keys.frames();
}

}  // namespace bench
