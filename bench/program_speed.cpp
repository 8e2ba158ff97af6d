// Emulated frames a second of the whole program, with the picture scanned out
// line by line, without pictures, and as the recorder's trace-only run, over
// glides and a document scroll; a document at rest apart, also frame by frame
// against the glide's frames, headless; and the memory
// bandwidth limit for writing a frame's 720x400 pixels, measured in the same
// run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/scenario.h"
#include "flow/program.h"
#include "host/capture/recorder.h"
#include "machine/hardware.h"

namespace {

constexpr size_t FRAME_PIXELS = size_t(pc::Picture::WIDTH) * pc::Picture::HEIGHT;

void programFrames(benchmark::State& state, bool pictures, std::string_view keys = bench::SCENARIO_KEYS) {
  const capture::KeyScript script = bench::scenarioScript(keys);
  uint64_t frames = 0;
  for (auto _ : state) {
    pc::Machine machine;
    frames = bench::runScenario(machine, script, pictures);
    benchmark::DoNotOptimize(machine.picture().line(0));
  }
  state.counters["frames"] = double(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_ProgramFullScanOut(benchmark::State& state) { programFrames(state, true); }
void BM_ProgramNoPictures(benchmark::State& state) { programFrames(state, false); }
void BM_ProgramDocumentAtRest(benchmark::State& state) { programFrames(state, false, bench::RESTING_KEYS); }

// What quorview-capture --trace does, with the trace thrown away.
void BM_ProgramTraceOnly(benchmark::State& state) {
  capture::Options options;
  options.keys = bench::scenarioScript();
  options.trace = "/dev/null";
  options.standardOutput = [](char) {};
  options.standardError = [](char) {};
  uint64_t frames = 0;
  for (auto _ : state) {
    capture::RunResult result =
        capture::record(options, [](pc::Machine& machine) { return runProgram(machine, {}); });
    frames = result.frames;
  }
  state.counters["frames"] = double(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// What the stand-in PC costs a real-time host, full scan-out included: host
// time per emulated frame while the selection glides and while a document
// scrolls, and the share of one core that is at 70 frames a second.
void framesWhile(benchmark::State& state, std::string_view keys, uint64_t from, uint64_t to, bool pictures = true) {
  const capture::KeyScript script = bench::scenarioScript(keys);
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  uint64_t frames = 0;
  for (auto _ : state) {
    pc::Machine machine;
    Clock::time_point start;
    bench::runScenario(machine, script, pictures, [&](uint64_t frame) {
      if (frame == from) start = Clock::now();
      if (frame == to) spent += Clock::now() - start;
    });
    frames += to - from;
  }
  double micros = std::chrono::duration<double, std::micro>(spent).count() / double(frames);
  state.counters["us/frame"] = micros;
  state.counters["core_%_at_70Hz"] = micros * 1e-6 * hw::FRAMES_PER_SECOND * 100;
}

// Headless, without pictures: the same measure of a frame in the menu's glide
// and in a document at rest, whose view polls port 60h all the frame long.
void BM_HeadlessGliding(benchmark::State& state) {
  framesWhile(state, bench::glidingKeys(), bench::GLIDING_FROM, bench::GLIDING_TO, false);
}
void BM_HeadlessDocumentAtRest(benchmark::State& state) {
  framesWhile(state, bench::RESTING_KEYS, bench::RESTING_FROM, bench::RESTING_TO, false);
}

void BM_FramesGliding(benchmark::State& state) {
  framesWhile(state, bench::glidingKeys(), bench::GLIDING_FROM, bench::GLIDING_TO);
}
void BM_FramesScrolling(benchmark::State& state) {
  framesWhile(state, bench::scrollingKeys(), bench::SCROLLING_FROM, bench::SCROLLING_TO);
}

void BM_PixelFill(benchmark::State& state) {
  std::vector<uint32_t> picture(FRAME_PIXELS);
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(picture.data(), ++value, FRAME_PIXELS * sizeof(uint32_t));
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PixelCopy(benchmark::State& state) {
  std::vector<uint32_t> source(FRAME_PIXELS, 0x00AAAAAA), picture(FRAME_PIXELS);
  for (auto _ : state) {
    std::memcpy(picture.data(), source.data(), FRAME_PIXELS * sizeof(uint32_t));
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ProgramFullScanOut)->Name("Program/FullScanOut")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramNoPictures)->Name("Program/NoPictures")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramTraceOnly)->Name("Program/TraceOnly")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramDocumentAtRest)->Name("Program/DocumentAtRest")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesGliding)->Name("Frames/Gliding")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesScrolling)->Name("Frames/Scrolling")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessGliding)->Name("Headless/Gliding")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessDocumentAtRest)->Name("Headless/DocumentAtRest")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelFill)->Name("Memory/PixelFill")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelCopy)->Name("Memory/PixelCopy")->Unit(benchmark::kMicrosecond);
