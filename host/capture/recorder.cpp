#include "host/capture/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "host/png/png_file.h"
#include "host/capture/usage_error.h"
#include "host/capture/webp.h"
#include "machine/hardware.h"

namespace capture {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openOutput(const std::filesystem::path& path, const std::string& what) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) throw UsageError("cannot write the " + what + " " + path.string() + ": " + std::strerror(errno));
  return file;
}

void writeBytes(std::FILE* file, const void* data, size_t size, const std::filesystem::path& path) {
  if (std::fwrite(data, 1, size, file) != size) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
}

void closeOutput(File& file, const std::filesystem::path& path) {
  int flushed = std::fflush(file.get());
  int error = errno;
  int closed = std::fclose(file.release());
  if (flushed != 0 || closed != 0) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(flushed ? error : errno));
  }
}

void preparePngDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw UsageError("cannot make the picture directory " + directory.string() +
                     (error ? ": " + error.message() : ": it is not a directory"));
  }
}

std::filesystem::path pngPath(const std::filesystem::path& directory, uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return directory / name;
}

std::function<void(char)> processStream(std::FILE* stream) {
  return [stream](char c) { std::fputc(c, stream); };
}

// One run's outputs and its side of the frame boundary: what each finished
// frame becomes, which keys the next frame gets, and when to stop.
class CaptureRun final : public pc::FrameListener {
 public:
  CaptureRun(const Options& options, pc::Machine& machine) : options_(options), machine_(machine) {
    if (options.trace) trace_ = openOutput(*options.trace, "trace");
    if (options.pngDirectory) preparePngDirectory(*options.pngDirectory);
    if (options.recording) {
      recording_ = openOutput(*options.recording, "recording");
      animation_.emplace(hw::FRAMES_PER_SECOND);
    }
  }

  // Frame `frame` is about to begin: its key events go to the keyboard.
  void deliverKeys(uint64_t frame) {
    const auto& events = options_.keys.events;
    for (; nextEvent_ < events.size() && events[nextEvent_].frame <= frame; ++nextEvent_) {
      const KeyEvent& event = events[nextEvent_];
      if (event.press) {
        machine_.pressKey(event.key);
      } else {
        machine_.releaseKey(event.key);
      }
    }
  }

  void programEnded() { programEnded_ = true; }

  void frameFinished(const pc::FrameRecord& record) override {
    try {
      writeFrame(record);
    } catch (const std::exception& error) {
      failure_ = error.what();
      throw pc::HostStop{};
    }
    frames_ = record.number + 1;
    if (frames_ >= options_.frameLimit) {
      stopReason_ = RunEnd::Kind::Frames;
      throw pc::HostStop{};
    }
    if (programEnded_) return;
    deliverKeys(frames_);
    if (scriptDone() && machine_.keyboardIdle() && machine_.waitingForKey()) {
      stopReason_ = RunEnd::Kind::Idle;
      throw pc::HostStop{};
    }
  }

  RunEnd::Kind stopReason() const { return stopReason_; }

  RunResult finish(const RunEnd& end) {
    if (failure_) throw std::runtime_error(*failure_);
    RunResult result{end, frames_, {}};
    finishPictures(result);
    finishRecording(result);
    if (trace_) {
      std::string closing = closingLine(end);
      writeBytes(trace_.get(), closing.data(), closing.size(), *options_.trace);
      closeOutput(trace_, *options_.trace);
    }
    return result;
  }

 private:
  void writeFrame(const pc::FrameRecord& record) {
    if (trace_) {
      std::optional<TextRows> rows;
      if (options_.traceText) {
        rows = textRows(machine_.displayMemory(), record.startAddress,
                        machine_.crtcRegister(hw::CRTC_OFFSET));
      }
      std::string line = formatter_.frameLine(record, rows ? &*rows : nullptr);
      writeBytes(trace_.get(), line.data(), line.size(), *options_.trace);
    }
    if (!options_.pngDirectory && !animation_) return;
    const pc::Picture& picture = record.picture ? *record.picture : machine_.picture();
    if (options_.pngDirectory) {
      if (!options_.pngFrames) {
        lastPicture_ = picture;
      } else if (options_.pngFrames->contains(record.number)) {
        pngfile::write(pngPath(*options_.pngDirectory, record.number), picture);
      }
    }
    if (animation_ && record.number >= options_.recordFrom &&
        (!options_.recordTo || record.number <= *options_.recordTo)) {
      animation_->add(picture);
    }
  }

  bool scriptDone() const {
    return nextEvent_ == options_.keys.events.size() && frames_ >= options_.keys.length;
  }

  std::string endedAfter() const { return "the run ended after frame " + std::to_string(frames_ - 1); }

  void finishPictures(RunResult& result) {
    if (!options_.pngDirectory) return;
    if (!options_.pngFrames) {
      if (lastPicture_) pngfile::write(pngPath(*options_.pngDirectory, frames_ - 1), *lastPicture_);
    } else if (options_.pngFrames->highest() >= frames_) {
      result.warnings.push_back("--at: " + endedAfter() + "; later frames were not written");
    }
  }

  void finishRecording(RunResult& result) {
    if (!animation_) return;
    if (animation_->frames() == 0) {
      recording_.reset();
      std::filesystem::remove(*options_.recording);
      result.warnings.push_back("--record: " + endedAfter() + ", before --from " +
                                std::to_string(options_.recordFrom) + "; nothing was recorded");
      return;
    }
    if (options_.recordTo && *options_.recordTo >= frames_) {
      result.warnings.push_back("--to: " + endedAfter() + "; the recording stops there");
    }
    std::vector<uint8_t> bytes = animation_->finish();
    writeBytes(recording_.get(), bytes.data(), bytes.size(), *options_.recording);
    closeOutput(recording_, *options_.recording);
  }

  const Options& options_;
  pc::Machine& machine_;
  File trace_;
  TraceFormatter formatter_;
  File recording_;
  std::optional<WebpAnimation> animation_;
  std::optional<pc::Picture> lastPicture_;
  size_t nextEvent_ = 0;
  uint64_t frames_ = 0;
  bool programEnded_ = false;
  RunEnd::Kind stopReason_ = RunEnd::Kind::Frames;
  std::optional<std::string> failure_;
};

}  // namespace

std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line = "QUORVIEW";
  for (const std::string& argument : arguments) line += " " + argument;
  return line;
}

RunResult record(const Options& options, const Program& program) {
  pc::Machine machine(options.profile);
  CaptureRun run(options, machine);
  machine.boot(commandLine(options.programArguments));
  machine.setStandardOutput(options.standardOutput ? options.standardOutput : processStream(stdout));
  machine.setStandardError(options.standardError ? options.standardError : processStream(stderr));
  machine.setPicturesWanted(options.pngDirectory || options.recording);
  machine.setFrameListener(&run);
  run.deliverKeys(0);

  std::optional<int> status;
  try {
    status = program(machine);
  } catch (const pc::HostStop&) {
  }
  if (status) {
    // Show the screen the program left: the rest of this frame and one more.
    run.programEnded();
    try {
      machine.runToFrameEnd();
      machine.runToFrameEnd();
    } catch (const pc::HostStop&) {
    }
  }
  machine.setFrameListener(nullptr);
  return run.finish(status ? RunEnd{RunEnd::Kind::Exit, *status} : RunEnd{run.stopReason()});
}

}  // namespace capture
