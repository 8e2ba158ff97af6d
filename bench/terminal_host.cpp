// What the terminal host costs while a person reads: CPU time of the viewer
// per second of wall time while the menu waits for a key and while a
// document rests on the screen, nothing moving. Each case runs the real
// program in a pseudo-terminal played by the benchmark (a plain terminal
// without pixels: it answers the viewer's questions as one does), which takes
// in all the viewer sends.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/pty_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
const milliseconds SETTLE{5000};  // the start-up fades long done
const milliseconds MEASURED{6000};
const std::string DEVICE_ATTRIBUTES_QUERY = "\x1b[c";
const std::string PLAIN_TERMINAL_ATTRIBUTES = "\x1b[?62;22c";
const std::string ENTER = "\r";

class Viewer {
 public:
  bool started() const { return program_.started(); }

  // Takes in what the viewer sends until `until`, answering its question
  // about the terminal.
  void readUntil(Clock::time_point until) {
    while (Clock::now() < until) {
      pollfd output{program_.master(), POLLIN, 0};
      int wait = int(std::chrono::ceil<milliseconds>(until - Clock::now()).count());
      if (poll(&output, 1, std::max(wait, 0)) <= 0) continue;
      char buffer[65536];
      ssize_t n = read(program_.master(), buffer, sizeof buffer);
      if (n <= 0) return;
      if (!answered_) {
        seen_.append(buffer, size_t(n));
        if (seen_.find(DEVICE_ATTRIBUTES_QUERY) != std::string::npos) {
          send(PLAIN_TERMINAL_ATTRIBUTES);
          answered_ = true;
        }
      }
    }
  }

  void send(const std::string& bytes) { (void)!write(program_.master(), bytes.data(), bytes.size()); }

  double cpuSeconds() const {
    clockid_t clock{};
    timespec spent{};
    if (clock_getcpuclockid(program_.pid(), &clock) != 0 || clock_gettime(clock, &spent) != 0) return 0;
    return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
  }

 private:
  ::testing_support::PtyProgram program_{QUORVIEW_PROGRAM, winsize{30, 100, 0, 0}};
  bool answered_ = false;
  std::string seen_;
};

// Runs the viewer, sends `keys` once the menu is up, lets `leadIn` pass and
// measures.
void measure(benchmark::State& state, const std::string& keys, milliseconds leadIn) {
  for (auto _ : state) {
    Viewer viewer;
    if (!viewer.started()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    viewer.readUntil(Clock::now() + SETTLE);
    viewer.send(keys);
    viewer.readUntil(Clock::now() + leadIn);
    double cpuStart = viewer.cpuSeconds();
    Clock::time_point begin = Clock::now();
    viewer.readUntil(begin + MEASURED);
    double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.counters["cpu_%"] = 100.0 * (viewer.cpuSeconds() - cpuStart) / wall;
  }
}

void BM_MenuWaitsForAKey(benchmark::State& state) { measure(state, "", milliseconds(0)); }

// Enter opens the first document; it fades in and rests.
void BM_DocumentRests(benchmark::State& state) { measure(state, ENTER, milliseconds(1500)); }

BENCHMARK(BM_MenuWaitsForAKey)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DocumentRests)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
