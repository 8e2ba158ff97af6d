// The recorder writing an animated WebP as the README's two demos do it
// (--record with their key scripts and ranges), and the same as MP4 video:
// frames a second by the wall clock, the frames outside the range included.
// And its peak memory over a long recording against a short one, in either
// format, each a quorview-capture process of its
// own, recording glides from start to end. And the processor time and page
// faults a frame of the scroll demo's recording costs, from the system's
// account of the command.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flow/program.h"
#include "host/capture/recorder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  fs::path dir = fs::temp_directory_path() / ("quorview-bench-record-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void recordDemo(benchmark::State& state, const char* script, uint64_t from, uint64_t to, const char* file) {
  capture::Options options;
  options.keys = capture::loadKeyScript(std::string(QUORVIEW_SOURCE_DIR) + "/docs/demo/" + script);
  fs::path dir = scratch();
  options.recording = dir / file;
  options.recordFrom = from;
  options.recordTo = to;
  options.standardOutput = [](char) {};
  uint64_t frames = 0;
  for (auto _ : state) {
    capture::RunResult result = capture::record(options, [](pc::Machine& machine) { return runProgram(machine, {}); });
    frames = result.frames;
  }
  state.counters["frames"] = double(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["KB"] = double(fs::file_size(*options.recording)) / 1024;
  fs::remove_all(dir);
}

void BM_RecordGlideDemo(benchmark::State& state) { recordDemo(state, "glide.keys", 100, 271, "demo.webp"); }
void BM_RecordScrollDemo(benchmark::State& state) { recordDemo(state, "scroll.keys", 150, 400, "demo.webp"); }
void BM_RecordGlideDemoMp4(benchmark::State& state) { recordDemo(state, "glide.keys", 100, 271, "demo.mp4"); }
void BM_RecordScrollDemoMp4(benchmark::State& state) { recordDemo(state, "scroll.keys", 150, 400, "demo.mp4"); }

// The peak resident memory of a running process, in KiB, as the system keeps
// it for its program (VmHWM); 0 once it has ended. The account wait4 gives
// is no use for this: a process made by this one starts out with its
// memory, and keeps this one's peak as its own.
double peakOfRunning(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6));
  }
  return 0;
}

// What one quorview-capture process took: its processor time and the page
// faults it had to fill, from the system's own account, and its peak memory.
struct ProcessCost {
  bool ok = false;
  double cpuSeconds = 0, minorFaults = 0, peakKilobytes = 0;
};

ProcessCost runCapture(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QUORVIEW_CAPTURE_COMMAND);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessCost cost;
  if (spawned != 0) return cost;
  int status;
  struct rusage usage;
  pid_t ended;
  while ((ended = ::wait4(child, &status, WNOHANG, &usage)) == 0) {
    cost.peakKilobytes = std::max(cost.peakKilobytes, peakOfRunning(child));
    ::usleep(2000);
  }
  if (ended != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return cost;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  cost.ok = true;
  cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.minorFaults = double(usage.ru_minflt);
  return cost;
}

// Peak resident memory in KiB of quorview-capture recording `frames` frames
// of the selection gliding down and up, again and again.
double peakKilobytes(const fs::path& dir, uint64_t frames, const std::string& file) {
  fs::path keys = dir / "glides.keys";
  {
    std::ofstream out(keys);
    out << "wait 100\n";
    for (uint64_t frame = 100; frame < frames; frame += 200) out << "tap Down\nwait 98\ntap Up\nwait 98\n";
  }
  ProcessCost cost = runCapture({"--keys", keys.string(), "--record", (dir / file).string(), "--frames",
                                 std::to_string(frames)});
  return cost.ok ? cost.peakKilobytes : -1;
}

void recordPeakMemory(benchmark::State& state, const std::string& file) {
  fs::path dir = scratch();
  double shortRun = 0, longRun = 0;
  for (auto _ : state) {
    shortRun = peakKilobytes(dir, 1'000, file);
    longRun = peakKilobytes(dir, 50'000, file);
  }
  fs::remove_all(dir);
  if (shortRun <= 0 || longRun <= 0) {
    state.SkipWithError("quorview-capture failed");
    return;
  }
  state.counters["peak_KB_1000_frames"] = shortRun;
  state.counters["peak_KB_50000_frames"] = longRun;
  state.counters["ratio"] = longRun / shortRun;
}

void BM_RecordPeakMemory(benchmark::State& state) { recordPeakMemory(state, "long.webp"); }
void BM_RecordPeakMemoryMp4(benchmark::State& state) { recordPeakMemory(state, "long.mp4"); }

// The processor time and the page faults of quorview-capture recording the
// scroll demo as the README does, for each frame of the run.
void BM_RecordScrollDemoCost(benchmark::State& state) {
  std::string script = std::string(QUORVIEW_SOURCE_DIR) + "/docs/demo/scroll.keys";
  capture::Options options;
  options.keys = capture::loadKeyScript(script);
  options.standardOutput = [](char) {};
  uint64_t frames = capture::record(options, [](pc::Machine& machine) { return runProgram(machine, {}); }).frames;
  fs::path dir = scratch();
  ProcessCost cost;
  for (auto _ : state) {
    cost = runCapture({"--keys", script, "--record", (dir / "scroll.webp").string(), "--from", "150", "--to", "400"});
    if (!cost.ok) break;
  }
  fs::remove_all(dir);
  if (!cost.ok) {
    state.SkipWithError("quorview-capture failed");
    return;
  }
  state.counters["frames"] = double(frames);
  state.counters["cpu_ms/frame"] = cost.cpuSeconds * 1e3 / double(frames);
  state.counters["page_faults/frame"] = cost.minorFaults / double(frames);
}

}  // namespace

BENCHMARK(BM_RecordGlideDemo)->Name("Record/GlideDemo")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordScrollDemo)->Name("Record/ScrollDemo")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordGlideDemoMp4)->Name("Record/GlideDemoMp4")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordScrollDemoMp4)->Name("Record/ScrollDemoMp4")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPeakMemory)
    ->Name("Record/PeakMemory")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordPeakMemoryMp4)
    ->Name("Record/PeakMemoryMp4")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordScrollDemoCost)->Name("Record/ScrollDemoCost")->UseRealTime()->Unit(benchmark::kMillisecond);
