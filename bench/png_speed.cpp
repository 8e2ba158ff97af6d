// A stored screen rendered to a PNG file: the third document (79 rows), by
// the stand-in PC's own renderer, against ansilove rendering the same cells
// as a .BIN; once in this process and once as the commands a user runs.
#include <ansilove.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/screens.h"
#include "content/tools/preview.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint8_t ANSILOVE_CELL_BITS = 9;  // 9-dot cells, 720 pixels a row
constexpr int16_t ANSILOVE_COLUMNS = 80;

std::vector<uint8_t> storedImage() {
  const ScreenImage* image = screenTable.image[SCREEN_DOCUMENT_3];
  return {image, image + screenTable.byteLength[SCREEN_DOCUMENT_3]};
}

class Workspace {
 public:
  Workspace() : directory_(fs::temp_directory_path() / ("quorview-bench-" + std::to_string(getpid()))) {
    fs::create_directories(directory_);
    std::vector<uint8_t> image = storedImage();
    std::ofstream(bin(), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  fs::path bin() const { return directory_ / "document3.bin"; }
  fs::path png(const char* name) const { return directory_ / name; }

 private:
  fs::path directory_;
};

void run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot run " + command[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command[0] + " failed");
}

void BM_PngQuorView(benchmark::State& state) {
  Workspace workspace;
  std::vector<uint8_t> image = storedImage();
  for (auto _ : state) screens::writePng(workspace.png("quorview.png"), screens::renderScreen(image, false));
}

void BM_PngAnsilove(benchmark::State& state) {
  Workspace workspace;
  std::string in = workspace.bin().string(), out = workspace.png("ansilove.png").string();
  for (auto _ : state) {
    ansilove_ctx ctx;
    ansilove_options options;
    if (ansilove_init(&ctx, &options) != 0) throw std::runtime_error("ansilove_init failed");
    options.bits = ANSILOVE_CELL_BITS;
    options.columns = ANSILOVE_COLUMNS;
    if (ansilove_loadfile(&ctx, in.c_str()) != 0 || ansilove_binary(&ctx, &options) != 0 ||
        ansilove_savefile(&ctx, out.c_str()) != 0) {
      state.SkipWithError(ansilove_error(&ctx));
    }
    ansilove_clean(&ctx);
  }
}

void BM_PngQuorViewCommand(benchmark::State& state) {
  Workspace workspace;
  std::vector<std::string> command = {QUORVIEW_SCREEN_COMMAND, "preview", DOCUMENT_3_SOURCE,
                                      workspace.png("quorview.png").string()};
  for (auto _ : state) run(command);
}

void BM_PngAnsiloveCommand(benchmark::State& state) {
  Workspace workspace;
  std::vector<std::string> command = {ANSILOVE_COMMAND, "-q", "-b", std::to_string(ANSILOVE_CELL_BITS), "-c",
                                      std::to_string(ANSILOVE_COLUMNS), "-o", workspace.png("ansilove.png").string(),
                                      workspace.bin().string()};
  for (auto _ : state) run(command);
}

}  // namespace

BENCHMARK(BM_PngQuorView)->Name("Png/QuorView")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngAnsilove)->Name("Png/Ansilove")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngQuorViewCommand)->Name("Png/QuorViewCommand")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngAnsiloveCommand)->Name("Png/AnsiloveCommand")->UseRealTime()->Unit(benchmark::kMillisecond);
