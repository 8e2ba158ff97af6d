// Bytes the terminal host sends per frame: while the menu waits for a key
// (nothing at all), while the selection glides, while a document scrolls with
// Down held and coasts after its release, and through the fades between
// screens. Headless and deterministic: the real program runs on the stand-in
// PC and each frame is painted as the terminal host paints it; the counters
// are per measured frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "flow/program.h"
#include "host/pump/pump.h"
#include "host/terminal/cell_painter.h"
#include "host/terminal/screen_cells.h"

namespace {

using pc::Key;

constexpr uint64_t MENU_READY = 100;  // the start-up fades are done

using pc::KeyEvent;

struct Scenario {
  std::vector<KeyEvent> keys;
  uint64_t from, to;  // the frames measured
};

struct Measured {
  uint64_t frames = 0, bytes = 0, largest = 0, silent = 0;
};

class Painting final : public pump::Host {
 public:
  explicit Painting(const Scenario& scenario) : scenario_(scenario) { painter_.place(2, 10); }

  void frameEnded(const pc::FrameRecord& record) override {
    size_t bytes = painter_.paint(terminal::sampleScreen(record)).size();
    if (record.number < scenario_.from) return;
    ++measured.frames;
    measured.bytes += bytes;
    measured.largest = std::max<uint64_t>(measured.largest, bytes);
    measured.silent += bytes == 0;
  }

  Measured measured;

 private:
  const Scenario& scenario_;
  terminal::CellPainter painter_;
};

// The frames up to `to` painted, the keys given at their frames.
Measured run(const Scenario& scenario) {
  pc::Machine machine;
  Painting painting(scenario);
  pump::Pump pump(painting, {.script = {scenario.keys, 0}, .frameLimit = scenario.to + 1});
  pump.attach(&machine);
  machine.setStandardOutput([](char) {});
  pump.run([](pc::Machine& m) { return runProgram(m, {}); });
  return painting.measured;
}

std::vector<KeyEvent> tap(Key key, uint64_t frame) { return {{frame, key, true}, {frame + 2, key, false}}; }

std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void report(benchmark::State& state, const Scenario& scenario) {
  Measured measured;
  for (auto _ : state) measured = run(scenario);
  double frames = double(measured.frames);
  state.counters["bytes_per_frame"] = double(measured.bytes) / frames;
  state.counters["largest_frame"] = double(measured.largest);
  state.counters["silent_frames"] = double(measured.silent) / frames;
  state.counters["frames"] = frames;
}

void Resting(benchmark::State& state) { report(state, {{}, MENU_READY + 50, MENU_READY + 400}); }

// Down and Up in turn, a glide every 20 frames.
void Gliding(benchmark::State& state) {
  std::vector<KeyEvent> keys;
  for (uint64_t i = 0; i < 16; ++i) keys = keys + tap(i / 4 % 2 ? Key::Up : Key::Down, MENU_READY + 20 * i);
  report(state, {keys, MENU_READY, MENU_READY + 16 * 20});
}

// The third document (the longest): Down held for three seconds, then let
// go to coast to rest.
void Scrolling(benchmark::State& state) {
  constexpr uint64_t OPENED = MENU_READY + 200, HELD = 210;
  auto keys = tap(Key::Down, MENU_READY) + tap(Key::Down, MENU_READY + 30) + tap(Key::Enter, MENU_READY + 60) +
              std::vector<KeyEvent>{{OPENED, Key::Down, true}, {OPENED + HELD, Key::Down, false}};
  report(state, {keys, OPENED, OPENED + HELD + 140});
}

// Into the first document and back: four fades of the whole screen.
void Fading(benchmark::State& state) {
  auto keys = tap(Key::Enter, MENU_READY) + tap(Key::Esc, MENU_READY + 120);
  report(state, {keys, MENU_READY, MENU_READY + 240});
}

BENCHMARK(Resting)->Unit(benchmark::kMillisecond);
BENCHMARK(Gliding)->Unit(benchmark::kMillisecond);
BENCHMARK(Scrolling)->Unit(benchmark::kMillisecond);
BENCHMARK(Fading)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
