// The renderer alone: frames a second of scan-out over a text screen, with a
// picture that does not change, with the picture scrolled by a scan line each
// frame (the preset row scan stepped, as the document view does), and with
// every line drawn anew each frame (the background colour changed, as a fade
// does); and what a DAC write in the middle of a frame costs on top of that.
#include <benchmark/benchmark.h>

#include <chrono>

#include "content/screens.h"
#include "machine/hardware.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t UNMODELLED_PORT = 0x80;  // POST codes: a write with no effect
constexpr uint8_t BAND_ENTRY = 4;
constexpr pc::Rgb6 BAR{0, 0, 42}, MENU{42, 42, 42};

// A booted machine showing the start of the third document at B800h.
void showDocument(pc::Machine& machine) {
  machine.boot("");
  machine.setPicturesWanted(true);
  const ScreenImage* image = screenTable.image[SCREEN_DOCUMENT_3];
  uint32_t length = std::min(screenTable.byteLength[SCREEN_DOCUMENT_3], uint32_t(hw::TEXT_MEMORY_BYTES));
  for (uint32_t i = 0; i < length; ++i) machine.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(i), image[i]);
  machine.runToFrameEnd();
}

void setDac(pc::Machine& machine, uint8_t entry, pc::Rgb6 colour) {
  machine.out(hw::VGA_DAC_WRITE_INDEX, entry);
  for (uint8_t component : {colour.r, colour.g, colour.b}) machine.out(hw::VGA_DAC_DATA, component);
}

void setPresetRowScan(pc::Machine& machine, uint8_t value) {
  machine.out(hw::VGA_CRTC_INDEX, hw::CRTC_PRESET_ROW_SCAN);
  machine.out(hw::VGA_CRTC_DATA, value);
}

void BM_ScanOutUnchanged(benchmark::State& state) {
  pc::Machine machine;
  showDocument(machine);
  for (auto _ : state) machine.runToFrameEnd();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScanOutScrolled(benchmark::State& state) {
  pc::Machine machine;
  showDocument(machine);
  uint8_t rowScan = 0;
  for (auto _ : state) {
    setPresetRowScan(machine, rowScan = uint8_t((rowScan + 1) % hw::CHARACTER_HEIGHT));
    machine.runToFrameEnd();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Entry 0, the background of the whole document, a little lighter or darker.
void recolourBackground(pc::Machine& machine, uint64_t frame) {
  setDac(machine, 0, frame % 2 ? pc::Rgb6{1, 1, 1} : pc::Rgb6{0, 0, 0});
}

void BM_ScanOutEveryLineRedrawn(benchmark::State& state) {
  pc::Machine machine;
  showDocument(machine);
  for (auto _ : state) {
    recolourBackground(machine, machine.frameNumber());
    machine.runToFrameEnd();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A frame with 64 writes of DAC entry 4 spread down the picture, each at the
// end of a line as the selection band writes them, against the same frame
// without them: the port accesses then go to a port with no effect, so the
// beam is in the same places, and every line is drawn anew in both. The two
// kinds of frame alternate on one machine, each timed on its own, so that
// both meet the same caches; the difference a write is its own cost.
double bandFrame(pc::Machine& machine, bool writes) {
  constexpr unsigned SLOTS = 64, FIRST_LINE = 4, LINES_APART = 6;
  auto begin = std::chrono::steady_clock::now();
  recolourBackground(machine, machine.frameNumber());
  uint64_t frameStart = machine.frameNumber() * hw::DOTS_PER_FRAME;
  for (unsigned slot = 0; slot < SLOTS; ++slot) {
    uint64_t lineEnd =
        frameStart + uint64_t(FIRST_LINE + slot * LINES_APART) * hw::DOTS_PER_LINE + hw::DISPLAYED_DOTS;
    while (machine.clock() < lineEnd) machine.in(hw::VGA_INPUT_STATUS_1);
    pc::Rgb6 colour = slot % 2 ? MENU : BAR;
    machine.out(writes ? hw::VGA_DAC_WRITE_INDEX : UNMODELLED_PORT, BAND_ENTRY);
    for (uint8_t component : {colour.r, colour.g, colour.b})
      machine.out(writes ? hw::VGA_DAC_DATA : UNMODELLED_PORT, component);
  }
  machine.runToFrameEnd();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_ScanOutDacWrites(benchmark::State& state) {
  constexpr unsigned WRITES = 64;
  pc::Machine machine;
  showDocument(machine);
  double with = 0, without = 0;
  for (auto _ : state) {
    without += bandFrame(machine, false);
    with += bandFrame(machine, true);
  }
  double iterations = double(state.iterations());
  state.counters["us/write"] = (with - without) / iterations / WRITES * 1e6;
  state.counters["frames/s"] = benchmark::Counter(2 * iterations, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ScanOutUnchanged)->Name("ScanOut/Unchanged")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOutScrolled)->Name("ScanOut/Scrolled")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOutEveryLineRedrawn)->Name("ScanOut/EveryLineRedrawn")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOutDacWrites)->Name("ScanOut/DacWrites")->Unit(benchmark::kMicrosecond);
