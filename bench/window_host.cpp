// What the window host costs the desktop while a person uses it: CPU time per
// second of wall time while the menu waits for a key, while the selection
// glides, while a document rests and while one scrolls, and how evenly the
// frames reach the screen, in either timing (QUORVIEW_TIMING: under Xvfb the
// display's timing cannot be had and the window keeps exact time, as the
// figures show).
//
// Each case runs the real program in a real window (it needs a display:
// xvfb-run will do, with -noreset among the server's options: an X server
// that resets as its last client leaves can refuse the next case's window).
// A second thread plays the user, pushing key events into SDL's queue at
// wall-clock times as a keyboard would.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/x_client.h"
#include "host/window/window_host.h"
#include "machine/hardware.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
const milliseconds SETTLE{5000};  // after the menu first waits: the start-up fades long done
const milliseconds MEASURED{6000};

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

struct KeyEvent {
  milliseconds at;  // from the end of the settling
  Uint32 type;
  SDL_Scancode key;
};

// Presses and releases at `period` intervals: `count` glides down, as many up.
std::vector<KeyEvent> glides(milliseconds period, int count) {
  std::vector<KeyEvent> events;
  for (int i = 0; period * i < MEASURED; ++i) {
    SDL_Scancode key = (i / count) % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN;
    events.push_back({period * i, SDL_KEYDOWN, key});
    events.push_back({period * i + milliseconds(30), SDL_KEYUP, key});
  }
  return events;
}

// Enter opens the first document; then Down and Up are held in turn.
std::vector<KeyEvent> scrolls(milliseconds hold) {
  std::vector<KeyEvent> events = {{milliseconds(0), SDL_KEYDOWN, SDL_SCANCODE_RETURN},
                                  {milliseconds(30), SDL_KEYUP, SDL_SCANCODE_RETURN}};
  for (int i = 0; hold * i < MEASURED + milliseconds(1000); ++i) {
    SDL_Scancode key = i % 2 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN;
    milliseconds start = milliseconds(1000) + hold * i;
    events.push_back({start, SDL_KEYDOWN, key});
    events.push_back({start + hold - milliseconds(10), SDL_KEYUP, key});
  }
  return events;
}

// What a plain copy of the window's pixels costs, made 70 times a second
// for a while as the host would: the yardstick for the host's own cost.
double memcpyPercentAt70Hz(size_t pixels) {
  std::vector<uint32_t> from(pixels, 0x00406080), to(pixels);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / hw::FRAMES_PER_SECOND));
  const int copies = 140;
  clockid_t thread{};
  pthread_getcpuclockid(pthread_self(), &thread);
  Clock::time_point begin = Clock::now();
  double cpuStart = cpuSeconds(thread);
  for (int i = 0; i < copies; ++i) {
    from[size_t(i) % pixels] ^= 1;
    std::memcpy(to.data(), from.data(), pixels * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    std::this_thread::sleep_until(begin + period * (i + 1));
  }
  double wall = std::chrono::duration<double>(Clock::now() - begin).count();
  return 100.0 * (cpuSeconds(thread) - cpuStart) / wall;
}

// The figures set against their targets, printed after Google Benchmark's
// report.
std::vector<std::string> summary;

class Session : public window::HostObserver {
 public:
  Session(std::vector<KeyEvent> events, milliseconds leadIn) : events_(std::move(events)), leadIn_(leadIn) {
    pthread_getcpuclockid(pthread_self(), &mainThread_);
  }

  void boundaryReached(const pc::Machine& machine, uint64_t boundary) override {
    boundary_ = boundary;
    if (measuring_) ++frames_;
    if (menuWaits_ || !machine.waitingInKeyRead()) return;
    menuWaits_ = true;
    user_ = std::thread([this] { play(); });
  }
  // A present comes before the observer hears of its boundary.
  void presented() override {
    if (measuring_) presents_.push_back({boundary_ + 1, Clock::now()});
  }
  void finish() {
    if (user_.joinable()) user_.join();
  }

  double cpuPercent = 0, mainThreadPercent = 0, framesPerSecond = 0;
  std::vector<double> intervalsMs;

 private:
  void play() {
    Clock::time_point start = Clock::now() + SETTLE;
    Clock::time_point begin = start + leadIn_, end = begin + MEASURED;
    size_t next = 0;
    while (Clock::now() < end) {
      if (!measuring_ && Clock::now() >= begin) {
        cpuStart_ = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        mainStart_ = cpuSeconds(mainThread_);
        measuring_ = true;
      }
      Clock::time_point wake = end;
      if (!measuring_) wake = begin;
      if (next < events_.size()) wake = std::min(wake, start + events_[next].at);
      std::this_thread::sleep_until(wake);
      while (next < events_.size() && Clock::now() >= start + events_[next].at) {
        pushKey(events_[next].type, events_[next].key);
        ++next;
      }
    }
    double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    cpuPercent = 100.0 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart_) / wall;
    mainThreadPercent = 100.0 * (cpuSeconds(mainThread_) - mainStart_) / wall;
    measuring_ = false;
    framesPerSecond = double(frames_) / wall;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

  std::vector<KeyEvent> events_;
  milliseconds leadIn_;
  clockid_t mainThread_{};
  bool menuWaits_ = false;
  std::thread user_;
  std::atomic<bool> measuring_ = false;
  std::atomic<uint64_t> frames_ = 0;  // boundaries the host reached while measuring
  double cpuStart_ = 0, mainStart_ = 0;
  uint64_t boundary_ = 0;
  struct Present {
    uint64_t boundary;
    Clock::time_point when;
  };
  std::vector<Present> presents_;

 public:
  size_t presentCount() const { return presents_.size(); }
  // The presents are noted by the main thread only, read once the run is
  // over. Their intervals: between the presents of consecutive frames (a
  // glide, a scroll), not the pauses between them. The frames a second by
  // the wall clock: from the first present to the last, where there are
  // two, as the frames that catch up after an idle wait (the menu waiting
  // for a key) are run in a burst.
  void collectPresents() {
    if (presents_.size() >= 2) {
      double seconds = std::chrono::duration<double>(presents_.back().when - presents_.front().when).count();
      framesPerSecond = double(presents_.back().boundary - presents_.front().boundary) / seconds;
    }
    // A frame locked to the display is presented at each of its refreshes:
    // the interval runs from one frame's first present to the next one's.
    std::vector<Present> firsts;
    for (const Present& present : presents_)
      if (firsts.empty() || present.boundary != firsts.back().boundary) firsts.push_back(present);
    for (size_t i = 1; i < firsts.size(); ++i) {
      if (firsts[i].boundary != firsts[i - 1].boundary + 1) continue;
      intervalsMs.push_back(std::chrono::duration<double, std::milli>(firsts[i].when - firsts[i - 1].when).count());
    }
  }
  bool locked = false;
};

void report(benchmark::State& state, const Session& session) {
  // The whole process, and the thread that runs the machine and the window:
  // a software OpenGL (as under Xvfb) rasterises in threads of its own, a
  // graphics card does that work outside the process.
  state.counters["cpu_%"] = session.cpuPercent;
  state.counters["main_thread_cpu_%"] = session.mainThreadPercent;
  state.counters["frames_per_s"] = session.framesPerSecond;
  state.counters["locked_to_display"] = session.locked;
  const auto& intervals = session.intervalsMs;
  state.counters["presents"] = double(session.presentCount());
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

// Returns the process's CPU share and the window's size in pixels.
struct SessionCost {
  double cpuPercent = 0;
  size_t pixels = 0;
};

// The timing asked for the windows opened from now on.
void askTiming(benchmark::State& state, const char* timing) {
  setenv("QUORVIEW_TIMING", timing, 1);
  state.SetLabel(std::string(timing) + " timing asked");
}

// A window, or none (and the case skipped) where no display can be had.
std::unique_ptr<window::WindowHost> openWindow(benchmark::State& state) {
  std::string error;
  auto host = window::WindowHost::open(&error);
  if (!host) state.SkipWithError(("no display: " + error).c_str());
  return host;
}

SessionCost runSession(benchmark::State& state, const char* timing, std::vector<KeyEvent> events,
                       milliseconds leadIn) {
  SessionCost cost;
  askTiming(state, timing);
  for (auto _ : state) {
    auto host = openWindow(state);
    if (!host) return cost;
    Session session(events, leadIn);
    host->setObserver(&session);
    host->run({});
    session.locked = host->lockedToDisplay();
    session.finish();
    session.collectPresents();
    report(state, session);
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(host->sdlWindow(), &width, &height);
    cost = {session.cpuPercent, size_t(width) * size_t(height)};
  }
  return cost;
}

void BM_MenuWaitsForAKey(benchmark::State& state, const char* timing) {
  runSession(state, timing, {}, milliseconds(0));
}

// A glide takes 16 frames (228 ms in exact time); one begins every 20 frames,
// down the menu and back up.
void BM_SelectionGlides(benchmark::State& state, const char* timing) {
  runSession(state, timing, glides(milliseconds(285), 5), milliseconds(0));
}

// Enter opens the first document; it fades in and rests, nothing moving.
void BM_DocumentRests(benchmark::State& state, const char* timing) {
  std::vector<KeyEvent> enter = {{milliseconds(0), SDL_KEYDOWN, SDL_SCANCODE_RETURN},
                                 {milliseconds(30), SDL_KEYUP, SDL_SCANCODE_RETURN}};
  runSession(state, timing, enter, milliseconds(1500));
}

// Set beside a copy of the window's pixels at 70 Hz, measured in the same run.
void BM_DocumentScrolls(benchmark::State& state, const char* timing) {
  SessionCost cost = runSession(state, timing, scrolls(milliseconds(700)), milliseconds(1500));
  if (!cost.pixels) return;
  double copy = memcpyPercentAt70Hz(cost.pixels);
  double ratio = cost.cpuPercent / copy;
  state.counters["memcpy_70Hz_cpu_%"] = copy;
  state.counters["cpu_against_memcpy"] = ratio;
  char line[200];
  std::snprintf(line, sizeof line, "  %-62s %5s x   at most 2.5 x   %s",
                (std::string("document scrolls (") + timing + "): process CPU against a memcpy at 70 Hz").c_str(),
                against(ratio, 2, 2.5).c_str(), ratio <= 2.5 ? "met" : "MISSED");
  summary.push_back(line);
}

// ---- from a key to the screen ----------------------------------------------

constexpr int LATENCY_KEYS = 240;
constexpr double FRAME_MS = 1000 / hw::FRAMES_PER_SECOND;
const milliseconds BETWEEN_KEYS{330};  // a glide's 16 frames (228 ms) and the menu waiting again

class LatencySession : public window::HostObserver {
 public:
  explicit LatencySession(window::WindowHost& host) : host_(host) { pthread_getcpuclockid(pthread_self(), &mainThread_); }

  void boundaryReached(const pc::Machine& machine, uint64_t) override {
    if (started_ || !machine.waitingInKeyRead()) return;
    started_ = true;
    user_ = std::thread([this] { play(); });
  }
  void presented() override { presents_.push_back(Clock::now()); }
  void finish() {
    if (user_.joinable()) user_.join();
  }

  std::vector<double> keyToScreenFrames, keyToPresentFrames;
  int timeouts = 0;
  double mainThreadPercent = 0;  // the machine's and the window's thread (the other client polls in its own)

 private:
  // Down and Up in turn between the first two entries, each at a random
  // phase of the frame, once the glide before has ended.
  void play() {
    XClient watcher(host_.sdlWindow());
    std::mt19937 random(27);
    std::uniform_real_distribution<double> phase(0, FRAME_MS);
    std::this_thread::sleep_for(SETTLE);
    double cpuStart = cpuSeconds(mainThread_);
    Clock::time_point begin = Clock::now();
    for (int i = 0; watcher.ok() && i < LATENCY_KEYS; ++i) {
      std::this_thread::sleep_for(BETWEEN_KEYS + std::chrono::duration<double, std::milli>(phase(random)));
      XClient::Arrow key = i % 2 ? XClient::Arrow::Up : XClient::Arrow::Down;
      std::vector<uint32_t> before = watcher.strip();
      Clock::time_point pressed = Clock::now();
      watcher.key(key, true);
      Clock::time_point seen{};
      while (Clock::now() < pressed + milliseconds(300))
        if (watcher.strip() != before) {
          seen = Clock::now();
          break;
        }
      watcher.key(key, false);
      if (seen == Clock::time_point{}) {
        ++timeouts;
        continue;
      }
      keyToScreenFrames.push_back(std::chrono::duration<double, std::milli>(seen - pressed).count() / FRAME_MS);
      pressedAt_.push_back(pressed);
    }
    mainThreadPercent = 100.0 * (cpuSeconds(mainThread_) - cpuStart) /
                 std::chrono::duration<double>(Clock::now() - begin).count();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

 public:
  // The first present after each key, read once the run is over.
  void collectPresents() {
    for (Clock::time_point pressed : pressedAt_) {
      auto first = std::upper_bound(presents_.begin(), presents_.end(), pressed);
      if (first != presents_.end())
        keyToPresentFrames.push_back(std::chrono::duration<double, std::milli>(*first - pressed).count() / FRAME_MS);
    }
  }

 private:
  window::WindowHost& host_;
  clockid_t mainThread_{};
  bool started_ = false;
  std::thread user_;
  std::vector<Clock::time_point> presents_;  // the main thread's, read after the run
  std::vector<Clock::time_point> pressedAt_;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Keys pressed in the menu through XTest at random phases of the frame: the
// time from the key to the first changed picture another X client sees, in
// frames, against the targets of 1.0 frame at the median and 1.5 at the
// 90th percentile.
void BM_KeyToScreen(benchmark::State& state, const char* timing) {
  askTiming(state, timing);
  for (auto _ : state) {
    auto host = openWindow(state);
    if (!host) return;
    LatencySession session(*host);
    host->setObserver(&session);
    host->run({});
    session.finish();
    session.collectPresents();
    double median = percentile(session.keyToScreenFrames, 0.5), p90 = percentile(session.keyToScreenFrames, 0.9);
    state.counters["keys"] = double(session.keyToScreenFrames.size());
    state.counters["unseen_keys"] = session.timeouts;
    state.counters["median_frames"] = median;
    state.counters["p90_frames"] = p90;
    state.counters["max_frames"] = percentile(session.keyToScreenFrames, 1.0);
    state.counters["median_to_present_frames"] = percentile(session.keyToPresentFrames, 0.5);
    state.counters["main_thread_cpu_%"] = session.mainThreadPercent;
    bool met = session.keyToScreenFrames.size() >= 200 && median <= 1.0 && p90 <= 1.5;
    char line[200];
    std::snprintf(line, sizeof line, "  %-62s %s / %s   at most 1.0 / 1.5   %s",
                  (std::string("key to screen (") + timing + "), frames: median / 90th percentile").c_str(),
                  against(median, 2, 1.0).c_str(), against(p90, 2, 1.5).c_str(), met ? "met" : "MISSED");
    summary.push_back(line);
  }
}

BENCHMARK_CAPTURE(BM_MenuWaitsForAKey, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentRests, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SelectionGlides, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SelectionGlides, display, "display")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentScrolls, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentScrolls, display, "display")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_KeyToScreen, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  if (!summary.empty()) std::printf("\nFigures of this run\n");
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
