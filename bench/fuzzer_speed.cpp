// The whole-program fuzzer's inputs a second, its checks included: its own
// entry run over its corpus and over inputs made from the corpus as a fuzzer
// makes them (bytes changed, inserted and cut, pieces of one input copied into
// another), from a fixed seed. Built as the benchmarks are: a fuzzing build
// adds its sanitizers and coverage to every input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t LONGEST_INPUT = 1024;  // as the test run's fuzzing allows
constexpr size_t MADE_INPUTS = 200;

using Input = std::vector<uint8_t>;

std::vector<Input> corpus() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(PROGRAM_FUZZER_CORPUS)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Input> inputs;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return inputs;
}

Input mutated(const std::vector<Input>& pool, std::mt19937& random) {
  auto pick = [&](size_t n) { return size_t(random() % std::max<size_t>(n, 1)); };
  Input input = pool[pick(pool.size())];
  for (size_t changes = 1 + pick(8); changes > 0; --changes) {
    switch (random() % 4) {
      case 0:
        if (!input.empty()) input[pick(input.size())] = uint8_t(random());
        break;
      case 1: input.insert(input.begin() + long(pick(input.size() + 1)), uint8_t(random())); break;
      case 2:
        if (!input.empty()) {
          size_t at = pick(input.size());
          input.erase(input.begin() + long(at), input.begin() + long(std::min(input.size(), at + 1 + pick(8))));
        }
        break;
      default: {
        const Input& other = pool[pick(pool.size())];
        if (other.empty()) break;
        size_t from = pick(other.size()), length = 1 + pick(other.size() - from);
        input.insert(input.begin() + long(pick(input.size() + 1)), other.begin() + long(from),
                     other.begin() + long(from + length));
      }
    }
  }
  if (input.size() > LONGEST_INPUT) input.resize(LONGEST_INPUT);
  return input;
}

std::vector<Input> fuzzerInputs() {
  std::vector<Input> pool = corpus();
  std::mt19937 random(17);
  while (pool.size() < MADE_INPUTS) pool.push_back(mutated(pool, random));
  return pool;
}

void BM_ProgramFuzzer(benchmark::State& state) {
  const std::vector<Input> inputs = fuzzerInputs();
  size_t bytes = 0;
  for (const Input& input : inputs) bytes += input.size();
  for (auto _ : state)
    for (const Input& input : inputs) LLVMFuzzerTestOneInput(input.data(), input.size());
  state.counters["inputs"] = double(inputs.size());
  state.counters["mean_bytes"] = double(bytes) / double(inputs.size());
  state.counters["inputs/s"] = benchmark::Counter(double(inputs.size()) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ProgramFuzzer)->Name("Fuzzer/Program")->Unit(benchmark::kSecond);
