// What the window host costs the desktop while a person uses it: the
// process's CPU time (every thread, the renderer's included) per second of
// wall time while the menu waits for a key, while the selection glides and
// while a document scrolls, and how evenly the frames reach the screen.
//
// Each case runs the real program in a real window for a few seconds of wall
// time; keys go in through SDL's event queue as the desktop would send them.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/window/window_host.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t SETTLE_FRAMES = 350;    // after the menu first waits: the start-up fades done with
constexpr uint64_t MEASURED_FRAMES = 420;  // about six seconds

double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void pushKey(Uint32 type, SDL_Scancode scancode) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&event);
}

// What the user does in the measured span, frame by frame from its start.
using Part = std::function<void(uint64_t frame)>;

class Session : public window::HostObserver {
 public:
  Session(Part leadIn, uint64_t leadInFrames, Part part)
      : leadIn_(std::move(leadIn)), leadInFrames_(leadInFrames), part_(std::move(part)) {}

  void boundaryReached(const pc::Machine& machine, uint64_t boundary) override {
    if (!menuSince_ && machine.waitingForKey()) menuSince_ = boundary;
    if (!menuSince_) return;
    uint64_t since = boundary - *menuSince_;
    if (since >= SETTLE_FRAMES && since < SETTLE_FRAMES + leadInFrames_) leadIn_(since - SETTLE_FRAMES);
    uint64_t start = SETTLE_FRAMES + leadInFrames_;
    if (since == start) begin();
    if (since >= start) part_(since - start);
    if (since == start + MEASURED_FRAMES) {
      end();
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
  void presented() override {
    if (measuring_) presents_.push_back(Clock::now());
  }

  // The whole process, and the thread that runs the machine and the window:
  // a software OpenGL (as under Xvfb) rasterises in threads of its own, a
  // graphics card does that work outside the process.
  double cpuPercent = 0, mainThreadPercent = 0, wallSeconds = 0;
  std::vector<double> intervalsMs;

 private:
  void begin() {
    measuring_ = true;
    wallStart_ = Clock::now();
    cpuStart_ = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    threadStart_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  }
  void end() {
    measuring_ = false;
    wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart_).count();
    cpuPercent = 100.0 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart_) / wallSeconds;
    mainThreadPercent = 100.0 * (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart_) / wallSeconds;
    for (size_t i = 1; i < presents_.size(); ++i)
      intervalsMs.push_back(std::chrono::duration<double, std::milli>(presents_[i] - presents_[i - 1]).count());
  }

  Part leadIn_;
  uint64_t leadInFrames_;
  Part part_;
  std::optional<uint64_t> menuSince_;
  bool measuring_ = false;
  Clock::time_point wallStart_;
  double cpuStart_ = 0, threadStart_ = 0;
  std::vector<Clock::time_point> presents_;
};

void report(benchmark::State& state, const Session& session) {
  state.counters["cpu_%"] = session.cpuPercent;
  state.counters["main_thread_cpu_%"] = session.mainThreadPercent;
  state.counters["wall_s"] = session.wallSeconds;
  const auto& intervals = session.intervalsMs;
  state.counters["presents"] = double(intervals.size() + (intervals.empty() ? 0 : 1));
  if (intervals.size() < 2) return;
  double mean = 0, square = 0;
  for (double v : intervals) mean += v;
  mean /= double(intervals.size());
  for (double v : intervals) square += (v - mean) * (v - mean);
  auto sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  state.counters["interval_mean_ms"] = mean;
  state.counters["interval_sd_ms"] = std::sqrt(square / double(intervals.size() - 1));
  state.counters["interval_min_ms"] = sorted.front();
  state.counters["interval_p99_ms"] = sorted[sorted.size() * 99 / 100];
  state.counters["interval_max_ms"] = sorted.back();
}

void runSession(benchmark::State& state, Part leadIn, uint64_t leadInFrames, Part part) {
  for (auto _ : state) {
    std::string error;
    auto host = window::WindowHost::open(&error);
    if (!host) {
      state.SkipWithError(("no display: " + error).c_str());
      return;
    }
    Session session(leadIn, leadInFrames, part);
    host->setObserver(&session);
    host->run({});
    report(state, session);
  }
}

void nothing(uint64_t) {}

void BM_MenuWaitsForAKey(benchmark::State& state) { runSession(state, nothing, 0, nothing); }

// A glide takes 16 frames; one every 20 frames, down the menu and back.
void BM_SelectionGlides(benchmark::State& state) {
  runSession(state, nothing, 0, [](uint64_t frame) {
    SDL_Scancode key = (frame / 100) % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN;
    if (frame % 20 == 0) pushKey(SDL_KEYDOWN, key);
    if (frame % 20 == 2) pushKey(SDL_KEYUP, key);
  });
}

// The first document, opened and scrolled down and up by held keys.
void BM_DocumentScrolls(benchmark::State& state) {
  auto open = [](uint64_t frame) {
    if (frame == 0) pushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    if (frame == 2) pushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
  };
  runSession(state, open, 60, [](uint64_t frame) {
    constexpr uint64_t HOLD = 105;
    SDL_Scancode key = (frame / HOLD) % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN;
    SDL_Scancode other = key == SDL_SCANCODE_UP ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP;
    if (frame % HOLD == 0) {
      pushKey(SDL_KEYUP, other);
      pushKey(SDL_KEYDOWN, key);
    }
  });
}

BENCHMARK(BM_MenuWaitsForAKey)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SelectionGlides)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DocumentScrolls)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
