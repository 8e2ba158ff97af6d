// The headless run: the program on a fresh stand-in PC, as fast as the host
// can go, fed from a key script, written out as a trace, PNG pictures and an
// animated WebP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/frame_list.h"
#include "host/capture/key_script.h"
#include "host/capture/trace.h"
#include "machine/machine.h"

namespace capture {

// What runs on the machine: the program's start-up (runProgram) or, in tests,
// a stand-in for it. Returns the exit status.
using Program = std::function<int(pc::Machine&)>;

constexpr uint64_t DEFAULT_FRAME_LIMIT = 100'000;

// How far a run has gone, told after every frame.
struct Progress {
  uint64_t frames = 0;        // frames done
  uint64_t bytesWritten = 0;  // the outputs' size so far: trace, pictures, recording
};

struct Options {
  KeyScript keys;
  std::optional<std::filesystem::path> keysFile;  // where the script came from, if a file
  std::optional<std::filesystem::path> trace;
  bool traceText = false;
  std::optional<std::filesystem::path> pngDirectory;
  std::optional<FrameList> pngFrames;  // nullopt: the last frame
  std::optional<std::filesystem::path> recording;
  uint64_t recordFrom = 0;
  std::optional<uint64_t> recordTo;    // nullopt: to the last frame
  uint64_t frameLimit = DEFAULT_FRAME_LIMIT;  // at least 1
  pc::MachineProfile profile;
  std::vector<std::string> programArguments;  // typed after the program's name
  // The program's standard output and error, byte for byte; unset: this
  // process's own.
  std::function<void(char)> standardOutput;
  std::function<void(char)> standardError;
  std::function<void(const Progress&)> progress;  // unset: nobody is told
};

struct RunResult {
  RunEnd end;
  uint64_t frames = 0;                // frame records written: frames 0..frames-1
  std::vector<std::string> warnings;  // outputs asked for that the run never reached
  int outputError = 0;                // errno of the first failed write to this process's standard output
  int exitStatus() const { return end.kind == RunEnd::Kind::Exit ? end.status : 0; }
};

// Runs `program` to its end, to the frame limit, or until it waits for a key
// with the script done. Throws UsageError, before anything runs or any file
// is touched, when an output cannot be written or two of them, or an output
// and an input, are the same file; std::runtime_error when writing one fails
// later. Each output is written whole or not at all: on a failure, or with
// nothing to record, a file that was there stays as it was.
RunResult record(const Options& options, const Program& program);

}  // namespace capture
