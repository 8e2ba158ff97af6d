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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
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

SessionCost runSession(benchmark::State& state, const char* timing, std::vector<KeyEvent> events,
                       milliseconds leadIn) {
  SessionCost cost;
  setenv("QUORVIEW_TIMING", timing, 1);
  state.SetLabel(std::string(timing) + " timing asked");
  for (auto _ : state) {
    std::string error;
    auto host = window::WindowHost::open(&error);
    if (!host) {
      state.SkipWithError(("no display: " + error).c_str());
      return cost;
    }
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

BENCHMARK_CAPTURE(BM_MenuWaitsForAKey, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentRests, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SelectionGlides, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SelectionGlides, display, "display")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentScrolls, exact, "exact")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DocumentScrolls, display, "display")->Iterations(1)->Unit(benchmark::kSecond);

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
