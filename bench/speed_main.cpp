// The speed benchmarks' entry: Google Benchmark's own report, then the
// figures that matter set against each other and against their targets, all
// from this one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/figures.h"

namespace {

struct Measured {
  double secondsPerIteration;
  std::map<std::string, double> counters;
};

class Collector : public benchmark::ConsoleReporter {
 public:
  // With repetitions, the median stands for a benchmark; otherwise its run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      if (!median && medians_.count(name)) continue;
      if (median) medians_.insert(name);
      Measured& m = measured_[name];
      m.secondsPerIteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [counterName, counter] : run.counters) m.counters[counterName] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::optional<double> counter(const std::string& run, const std::string& name) const {
    auto found = measured_.find(run);
    if (found == measured_.end()) return std::nullopt;
    auto value = found->second.counters.find(name);
    if (value == found->second.counters.end()) return std::nullopt;
    return value->second;
  }

  std::optional<double> seconds(const std::string& run) const {
    auto found = measured_.find(run);
    if (found == measured_.end()) return std::nullopt;
    return found->second.secondsPerIteration;
  }

 private:
  std::map<std::string, Measured> measured_;
  std::set<std::string> medians_;
};

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

void line(const char* what, const std::string& figure, const std::string& target = "", const char* result = "") {
  std::printf("  %-46s %-28s %-22s %s\n", what, figure.c_str(), target.c_str(), result);
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string framesPerSecond(double value) { return format("%.0f frames/s", value); }
std::string framesPerSecond(double value, double target) { return against(value, 0, target) + " frames/s"; }

void summarizeRecording(const Collector& c) {
  struct Demo {
    const char *run, *what;
    double target;
  };
  for (Demo d : {Demo{"Record/GlideDemo", "--record, the README's glide demo", 1000},
                 Demo{"Record/ScrollDemo", "--record, the README's scroll demo", 1000},
                 Demo{"Record/GlideDemoMp4", "--record .mp4, the glide demo", 300},
                 Demo{"Record/ScrollDemoMp4", "--record .mp4, the scroll demo", 300}}) {
    if (auto rate = c.counter(d.run, "frames/s")) {
      line(d.what, framesPerSecond(*rate, d.target), format(">= %.0f frames/s", d.target), verdict(*rate >= d.target));
    }
  }
  auto cpu = c.counter("Record/ScrollDemoCost", "cpu_ms/frame");
  auto faults = c.counter("Record/ScrollDemoCost", "page_faults/frame");
  if (cpu) {
    line("--record, scroll demo: processor time a frame", against(*cpu, 2, 1.5) + " ms", "<= 1.5 ms",
         verdict(*cpu <= 1.5));
  }
  if (faults) {
    line("--record, scroll demo: page faults a frame", against(*faults, 1, 20), "<= 20", verdict(*faults <= 20));
  }
  for (auto [run, what] : {std::pair{"Record/PeakMemory", "--record peak memory, 50,000 frames / 1,000"},
                           std::pair{"Record/PeakMemoryMp4", "--record .mp4 peak memory, 50,000 / 1,000"}}) {
    auto ratio = c.counter(run, "ratio");
    auto shortRun = c.counter(run, "peak_KB_1000_frames");
    auto longRun = c.counter(run, "peak_KB_50000_frames");
    if (ratio && shortRun && longRun) {
      line(what, against(*ratio, 2, 1.5) + "x" + format(" (%.0f", *longRun / 1024) + format(" / %.0f MiB)", *shortRun / 1024),
           "<= 1.5x", verdict(*ratio <= 1.5));
    }
  }
}

void summarize(const Collector& c) {
  std::printf("\nFigures of this run\n");
  auto full = c.counter("Program/FullScanOut", "frames/s");
  auto bare = c.counter("Program/NoPictures", "frames/s");
  auto trace = c.counter("Program/TraceOnly", "frames/s");
  auto fill = c.counter("Memory/PixelFill", "frames/s");
  auto copy = c.counter("Memory/PixelCopy", "frames/s");
  if (full) {
    line("whole program, full scan-out", framesPerSecond(*full, 3000), ">= 3000 frames/s", verdict(*full >= 3000));
  }
  if (fill) line("memory limit: memset of 720x400 pixels", framesPerSecond(*fill));
  if (copy) line("memory limit: memcpy of 720x400 pixels", framesPerSecond(*copy));
  if (full && fill) {
    double share = *full / *fill;
    line("full scan-out against the memset limit", against(share, 2, 1.0 / 3) + " of it", ">= 1/3",
         verdict(share >= 1.0 / 3));
  }
  if (full && copy) {
    double share = *full / *copy;
    line("full scan-out against the memcpy limit", against(share, 2, 1.0 / 3) + " of it", ">= 1/3",
         verdict(share >= 1.0 / 3));
  }
  if (trace) {
    line("recorder, trace only", framesPerSecond(*trace, 10000), ">= 10000 frames/s", verdict(*trace >= 10000));
  }
  if (bare) line("whole program, no pictures, no trace", framesPerSecond(*bare));
  auto resting = c.counter("Program/DocumentAtRest", "frames/s");
  if (resting) line("a document at rest, no pictures", framesPerSecond(*resting));

  auto restingFrame = c.counter("Headless/DocumentAtRest", "us/frame");
  auto glidingFrame = c.counter("Headless/Gliding", "us/frame");
  if (restingFrame && glidingFrame) {
    double ratio = *glidingFrame / *restingFrame;
    line("headless: a document at rest against a glide", against(ratio, 1, 1) + " times its speed", ">= 1",
         verdict(ratio >= 1));
  }
  auto fuzzed = c.counter("Fuzzer/Program", "inputs/s");
  if (fuzzed) {
    line("whole-program fuzzer, its checks kept", against(*fuzzed, 0, 50) + " inputs/s", ">= 50 inputs/s",
         verdict(*fuzzed >= 50));
  }

  struct FramesCase {
    const char *run, *what;
  };
  for (FramesCase f : {FramesCase{"Frames/Gliding", "a frame while the selection glides"},
                       FramesCase{"Frames/Scrolling", "a frame while a document scrolls"}}) {
    auto micros = c.counter(f.run, "us/frame");
    auto share = c.counter(f.run, "core_%_at_70Hz");
    if (micros && share) line(f.what, format("%.0f us", *micros) + format(" (%.2f %% of a core at 70 Hz)", *share));
  }

  auto unchanged = c.counter("ScanOut/Unchanged", "frames/s");
  auto scrolled = c.counter("ScanOut/Scrolled", "frames/s");
  auto everyLine = c.counter("ScanOut/EveryLineRedrawn", "frames/s");
  if (unchanged) line("scan-out alone, picture unchanged", framesPerSecond(*unchanged));
  if (scrolled) line("scan-out alone, scrolled a line a frame", framesPerSecond(*scrolled));
  if (everyLine) line("scan-out alone, every line drawn anew", framesPerSecond(*everyLine));
  auto write = c.counter("ScanOut/DacWrites", "us/write");
  if (write) line("one mid-frame DAC write", format("%.3f us", *write));

  auto ours = c.seconds("Png/QuorView");
  auto theirs = c.seconds("Png/Ansilove");
  if (ours && theirs) {
    line("document 3 to PNG, in process",
         against(*ours * 1e3, 2, *theirs * 1e3) + " ms (ansilove " + against(*theirs * 1e3, 2, *ours * 1e3) + " ms)",
         "faster than ansilove", verdict(*ours < *theirs));
  }
  auto oursRun = c.seconds("Png/QuorViewCommand");
  auto theirsRun = c.seconds("Png/AnsiloveCommand");
  if (oursRun && theirsRun) {
    line("document 3 to PNG, as commands",
         against(*oursRun * 1e3, 2, *theirsRun * 1e3) + " ms (ansilove " + against(*theirsRun * 1e3, 2, *oursRun * 1e3) +
             " ms)",
         "faster than ansilove", verdict(*oursRun < *theirsRun));
  }
  summarizeRecording(c);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::fflush(stderr);
  summarize(collector);
  benchmark::Shutdown();
  return 0;
}
