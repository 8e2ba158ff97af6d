#include "bench/scenario.h"

#include <optional>
#include <stdexcept>

#include "flow/program.h"
#include "host/pump/pump.h"

namespace bench {

namespace {

// Tells `atFrame` of every boundary.
class ScenarioHost final : public pump::Host {
 public:
  explicit ScenarioHost(const std::function<void(uint64_t)>& atFrame) : atFrame_(atFrame) {}
  void frameEnded(const pc::FrameRecord& record) override {
    if (atFrame_) atFrame_(record.number + 1);
  }

 private:
  const std::function<void(uint64_t)>& atFrame_;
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

uint64_t runScenario(pc::Machine& machine, const capture::KeyScript& script, bool pictures,
                     const std::function<void(uint64_t)>& atFrame) {
  ScenarioHost host(atFrame);
  pump::Pump pump(host, {.pictures = pictures ? pump::Pictures::Always : pump::Pictures::None,
                         .script = {script.events, script.length}});
  pump.attach(&machine);
  machine.setStandardOutput([](char) {});
  std::optional<int> status = pump.run([](pc::Machine& m) { return runProgram(m, {}); });
  if (status != 0) throw std::runtime_error("the scenario did not end normally");
  return pump.framesRecorded();
}

}  // namespace bench
