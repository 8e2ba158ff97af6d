// quorview-capture: QuorView run headless on the stand-in PC, recorded.
#include <malloc.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "host/capture/command.h"

namespace {

// The encoders ask for megabytes of working memory with every frame and give
// it back after. Left to itself the allocator hands each such block back to
// the system and takes a fresh one the next time, so every frame paid for
// zeroed pages anew; kept, the next frame's encoder reuses what the last one
// freed. What the recorder holds stays the peak of one frame's work.
void keepFreedMemoryForTheNextFrame() {
  constexpr int LARGEST_BLOCK_FROM_THE_HEAP = 64 << 20;
  constexpr int KEPT_AT_THE_TOP_OF_A_HEAP = 256 << 20;
  mallopt(M_MMAP_THRESHOLD, LARGEST_BLOCK_FROM_THE_HEAP);
  mallopt(M_TRIM_THRESHOLD, KEPT_AT_THE_TOP_OF_A_HEAP);
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemoryForTheNextFrame();
  return capture::runCommand(std::vector<std::string>(argv + 1, argv + argc), runProgram);
}
