// What the terminal host costs while a person reads: CPU time of the viewer
// per second of wall time while the menu waits for a key and while a
// document rests on the screen, nothing moving. Each case runs the real
// program in a pseudo-terminal played by the benchmark (a plain terminal
// without pixels: it answers the viewer's questions as one does), which takes
// in all the viewer sends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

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
  Viewer() {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      closefrom(3);
      setenv("QUORVIEW_HOST", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      execl(QUORVIEW_PROGRAM, QUORVIEW_PROGRAM, nullptr);
      _exit(127);
    }
    close(slave);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Viewer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Takes in what the viewer sends until `until`, answering its question
  // about the terminal.
  void readUntil(Clock::time_point until) {
    while (Clock::now() < until) {
      pollfd output{master_, POLLIN, 0};
      int wait = int(std::chrono::ceil<milliseconds>(until - Clock::now()).count());
      if (poll(&output, 1, std::max(wait, 0)) <= 0) continue;
      char buffer[65536];
      ssize_t n = read(master_, buffer, sizeof buffer);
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

  void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

  double cpuSeconds() const {
    clockid_t clock{};
    timespec spent{};
    if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &spent) != 0) return 0;
    return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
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
